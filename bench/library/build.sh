#!/usr/bin/env bash
# Builds a synthetic Kanseki Repository (bench/library/synth.py) as a library
# and reports the build's time, speed, CPU time (user and system, all
# threads; what compares on a busy machine), peak resident memory (the whole
# process, all its threads) and disk use per source byte, then the time of
# building again after one text was added to a class, and after it was
# removed again (the library then matches the source as it was).
#   bench/library/build.sh [--scale S] [--memory MB] [--source DIR] [--library DIR] [--keep]
# --scale S    size of the synthetic source (default 1: 1.7 billion Han
#              characters, 6.5 GB in about 190,000 juan files; 0.05 for a quick run)
#              The library is built anew: an existing DIR (a library or a
#              collection only) is removed first.
# --source DIR the source, generated there when missing (default
#              /tmp/quvo-library-bench/source-S; kept for the next run)
# --library DIR the library (default /tmp/quvo-library-bench/library-S),
#              removed at the end unless --keep is given
# --memory MB  passed to quvo-cli build
# quvo-cli comes from $QUVO_CLI or build/bin/quvo-cli.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${QUVO_CLI:-$root/build/bin/quvo-cli}
scale=1
source=
library=
keep=0
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --scale) scale=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --memory) options+=(--memory "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bench/library/build.sh [--scale S] [--memory MB] [--source DIR] [--library DIR] [--keep]" >&2
       exit 2 ;;
  esac
done
work=/tmp/quvo-library-bench
source=${source:-$work/source-$scale}
library=${library:-$work/library-$scale}
python3 "$root/bench/library/synth.py" --scale "$scale" "$source"
if [ "$keep" = 0 ]; then trap 'rm -rf "$library"' EXIT; fi

python3 - "$cli" "$source" "$library" "${options[@]}" <<'EOF'
import json, os, re, resource, shutil, subprocess, sys, time
cli, source, library, *options = sys.argv[1:]

def source_bytes():
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(source) for f in files
               if re.match(r"KR\w+_\d+\.txt$", f))

def disk(folder):
    return sum(os.stat(os.path.join(d, f)).st_blocks * 512 for d, _, files in os.walk(folder) for f in files)

def build(label, size):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    run = subprocess.run([cli, "build", *options, source, library], stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    peak = after.ru_maxrss / 1024
    if run.returncode != 0:
        sys.exit(f"{label}: failed ({run.returncode}): {run.stderr[-2000:]}")
    summary = [line for line in run.stderr.splitlines() if not line.startswith("warning:")]
    load = open("/proc/loadavg").read().split()[0] if os.path.exists("/proc/loadavg") else "?"
    print(f"| {label} | {size / 1e9:.2f} GB | {seconds:.1f} s | {size / 1e6 / seconds:.1f} MB/s | {cpu:.0f} s |"
          f" {peak:.0f} MB | {load} | {'; '.join(s.strip() for s in summary[-3:])} |", flush=True)
    return seconds

print("| build | source | time | speed | CPU time | peak RSS (max of the runs so far) | load after | what the build said |")
print("|---|---|---|---|---|---|---|---|")
size = source_bytes()
if os.path.exists(library):
    if not any(os.path.exists(os.path.join(library, f)) for f in ("quvo-library.json", "Index-fl.h")):
        sys.exit(f"{library}: exists and is neither a library nor a collection; not replaced")
    shutil.rmtree(library)
full = build("whole library", size)
used = disk(library)
manifest = json.load(open(os.path.join(library, "quvo-library.json"), encoding="utf-8"))
print(f"\n{len(manifest['parts'])} parts, {sum(p['pages'] for p in manifest['parts'])} pages; "
      f"{used / 1e9:.1f} GB on disk, {used / size:.2f} bytes per source byte\n")

# One text added to a class (a copy of the last text of its class under the next number).
texts = sorted(d for d in os.listdir(source) if re.match(r"KR3a\d{4}$", d))
model, added = texts[-1], f"KR3a{int(texts[-1][4:]) + 1:04d}"
os.makedirs(os.path.join(source, added))
for name in os.listdir(os.path.join(source, model)):
    text = open(os.path.join(source, model, name), encoding="utf-8").read().replace(model, added)
    with open(os.path.join(source, added, name.replace(model, added)), "w", encoding="utf-8") as out:
        out.write(text)
try:
    one = build(f"{added} added", size)
finally:
    shutil.rmtree(os.path.join(source, added))
removed = build(f"{added} removed", size)
print(f"\nadding one text: {one:.1f} s, {one / full * 100:.1f} % of the whole build "
      f"(removing it: {removed:.1f} s)")
EOF
