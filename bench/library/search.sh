#!/usr/bin/env bash
# Times quvo-cli search over a whole library against its yardsticks, with
# hyperfine: a rare character against the bare start of quvo-cli --help, and
# words of 2 to 4 characters and 之 against ripgrep counting them in the
# source folder (rg -c WORD SOURCE). Warm (page cache as the runs before left
# it) and, with --cold, with the page cache dropped before every run (needs
# root: echo 3 > /proc/sys/vm/drop_caches). Prints a Markdown table.
#   bench/library/search.sh [--cold] [--runs N] LIBRARY SOURCE
# LIBRARY from bench/library/build.sh --keep (or quvo-cli build SOURCE LIBRARY);
# SOURCE its synthetic source. quvo-cli comes from $QUVO_CLI or build/bin/quvo-cli.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${QUVO_CLI:-$root/build/bin/quvo-cli}
cold=0
runs=5
while [ $# -gt 2 ]; do
  case $1 in
    --cold) cold=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: bench/library/search.sh [--cold] [--runs N] LIBRARY SOURCE" >&2
  exit 2
fi
library=$1
source=$2
command -v hyperfine >/dev/null && command -v rg >/dev/null || { echo "needs hyperfine and ripgrep" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prepare=()
warmup=(--warmup 1)
if [ "$cold" = 1 ]; then
  prepare=(--prepare 'sync; echo 3 > /proc/sys/vm/drop_caches')
  warmup=()
fi

# time NAME COMMAND...: the mean and the CPU time (user + system) of a command, in seconds.
time_of() {
  local name=$1
  shift
  hyperfine -N -r "$runs" "${warmup[@]}" "${prepare[@]}" --export-json "$work/$name.json" "$*" >/dev/null 2>&1
  python3 - "$work/$name.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(f'{r["mean"]:.3f} {r["user"] + r["system"]:.3f}')
EOF
}

echo "| query | quvo-cli search (s) | CPU (s) | pages | yardstick | its time (s) | ratio | target |"
echo "|---|---|---|---|---|---|---|---|"
read -r help help_cpu < <(time_of help "$cli" --help)
for word in 龘 學而時習 天下 不可以 之; do
  read -r mine mine_cpu < <(time_of search "$cli" search --data "$library" -- "$word")
  pages=$("$cli" search --data "$library" --count --json -- "$word" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pages"])')
  if [ "$word" = 龘 ]; then
    python3 -c "print(f'| $word (rare) | $mine | $mine_cpu | $pages | quvo-cli --help | $help | {$mine / $help:.1f}× | ≤ 10× |')"
    continue
  fi
  read -r rg rg_cpu < <(time_of rg rg -c "$word" "$source")
  target="≤ 0.10"
  [ "$word" = 之 ] && target="≤ 0.50"
  python3 -c "print(f'| $word | $mine | $mine_cpu | $pages | rg -c | $rg | {$mine / $rg:.2f} | $target |')"
done
read -r count count_cpu < <(time_of count "$cli" search --data "$library" --count -- 之)
echo
echo "之 with --count (totals only, no rows printed): $count s, CPU $count_cpu s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
