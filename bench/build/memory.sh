#!/usr/bin/env bash
# Build time and peak resident memory of "quvo-cli build" on the sample source
# (x1), on three copies of its categories under other names (x3) and, with
# --large, on a source made of the sample's lines that fills the page store
# close to its limit of 4 GiB (about 4 GB of text and 20 GB of disk while it
# runs: check `df -h` first).
#   bench/build/memory.sh [--large | --only-large] [--memory MB] [WORK]
# WORK (default /tmp/quvo-build-memory) keeps the x1 and x3 sources for the
# next run; collections and the large source are removed at the end.
# quvo-cli comes from $QUVO_CLI or build/bin/quvo-cli.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${QUVO_CLI:-$root/build/bin/quvo-cli}
large=0
sample=1
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --large) large=1; shift ;;
    --only-large) large=1; sample=0; shift ;;
    --memory) options+=(--memory "$2"); shift 2 ;;
    -*) echo "usage: bench/build/memory.sh [--large | --only-large] [--memory MB] [WORK]" >&2; exit 2 ;;
    *) break ;;
  esac
done
work=${1:-/tmp/quvo-build-memory}
mkdir -p "$work"
trap 'rm -rf "$work/out" "$work/large"' EXIT

if [ ! -f "$work/x1/variants.txt" ]; then
  rm -rf "$work/x1"
  node "$root/scripts/sample/convert.js" "$work/x1" >/dev/null
fi
if [ ! -f "$work/x3/variants.txt" ]; then
  rm -rf "$work/x3" && mkdir -p "$work/x3"
  for copy in 1 2 3; do
    for category in "$work"/x1/*/; do
      name=$(basename "$category")
      number=${name%% *}
      cp -al "$category" "$work/x3/$((10#$number + 20 * (copy - 1))) ${name#* }$copy"
    done
  done
  cp "$work/x1/variants.txt" "$work/x3/"
fi

# One build: source MB, seconds, MB/s, peak resident memory of the process.
measure() {
  python3 - "$cli" "$1" "$2" "$work/out" "${options[@]}" <<'EOF'
import os, resource, subprocess, sys, time
cli, label, source, out, *options = sys.argv[1:]
size = sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(source) for f in files
           if f.endswith(".txt") and f != "variants.txt")
start = time.monotonic()
status = subprocess.call([cli, "build", "--quiet", *options, source, out])
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
store = os.path.getsize(os.path.join(out, "Index-fl.cnt")) if status == 0 else 0
print(f"| {label} | {size / 1e6:.0f} MB | {store / 2**30:.2f} GiB | {seconds:.1f} s | {size / 1e6 / seconds:.1f} MB/s "
      f"| {peak:.0f} MB |" + ("" if status == 0 else f" failed ({status})"), flush=True)
EOF
  rm -rf "$work/out"
}

echo "| source | text | page store | time | speed | peak RSS |"
echo "|---|---|---|---|---|---|"
if [ "$sample" = 1 ]; then
  measure "sample x1" "$work/x1"
  measure "sample x3" "$work/x3"
fi
if [ "$large" = 1 ]; then
  # 20 x 20 x 20 volumes of pages of 40 lines drawn from the sample, until
  # the stored pages would reach about 95% of 4 GiB.
  python3 - "$work/x1" "$work/large" <<'EOF'
import os, random, sys
source, target = sys.argv[1:]
lines = []
for d, _, files in os.walk(source):
    for f in sorted(files):
        if not f.endswith(".txt") or f == "variants.txt":
            continue
        for line in open(os.path.join(d, f), encoding="utf-8"):
            line = line.rstrip("\n")
            opened, closed = line.find("【"), line.find("】")
            if (not line or line[0] in "@#-" or line.count("【") != line.count("】") or line.count("【") > 1
                    or (opened >= 0 and closed < opened)):
                continue
            lines.append(line)
random.seed(1)
limit = 0.95 * 2**32
volumes = 20 * 20 * 20
stored = 0
for v in range(volumes):
    folder = os.path.join(target, f"{v // 400:02d} 部{v // 400}", f"{v // 20 % 20:02d} 書{v // 20}")
    os.makedirs(folder, exist_ok=True)
    pages = []
    budget = (v + 1) * limit / volumes
    while stored < budget:
        page = random.choices(lines, k=40)
        # the stored document: the text, a break a line, the annotations' font
        # elements and about 530 bytes of frame and title
        stored += sum(len(l.encode()) + 4 + 34 * l.count("【") for l in page) + 530
        pages.append("\n".join(page))
    with open(os.path.join(folder, f"{v % 20:02d} 卷{v}.txt"), "w", encoding="utf-8") as out:
        out.write("\n---\n".join(pages) + "\n")
EOF
  cp "$work/x1/variants.txt" "$work/large/"
  measure "near 4 GiB" "$work/large"
fi
