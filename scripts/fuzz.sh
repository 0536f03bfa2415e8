#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for SECONDS_PER_TARGET seconds (default 20), seeded from the golden
# collection. Prints executions and findings per target; exit status 1 on any finding.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#   scripts/fuzz.sh --configure     (only configures build-fuzz, which also builds the core tests)
# The corpora grow in build-fuzz/fuzz-corpus/<target> across runs; findings are
# written to build-fuzz/fuzz-findings/.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_filelist fuzz_catalog fuzz_variants fuzz_index fuzz_render fuzz_query fuzz_source)
build=build-fuzz
conformance=$(cd .. && pwd)/shared/conformance

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUVO_FUZZ=ON \
    -DQUVO_GUI=OFF -DQUVO_BENCH=OFF -DQUVO_SANITIZE=ON >/dev/null || exit 2
fi
[ "$seconds" = --configure ] && exit 0
cmake --build "$build" --target "${targets[@]}" -j 2 >/dev/null || { echo "fuzz targets do not build" >&2; exit 2; }

# Seeds from the golden collection, once per build folder.
corpus=$build/fuzz-corpus
findings=$build/fuzz-findings
mkdir -p "$corpus" "$findings"
if [ ! -f "$corpus/.seeded" ]; then
  tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
  "$conformance/run.sh" --unpack "$tmp/golden" && python3 tests/fuzz/make_seeds.py "$tmp/golden" \
    "$conformance/cases.tsv" "$corpus" && touch "$corpus/.seeded" || { echo "seeds could not be made" >&2; exit 2; }
fi

# Runs one target; prints its row of the table and returns 1 on a finding.
run_target() {
  local t=$1 log=$findings/$1.log note= before after runs rate new
  mkdir -p "$corpus/$t"
  # Known findings first: each must pass now.
  if [ -d tests/fuzz/regressions/$t ] && ! ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/$t" \
      tests/fuzz/regressions/$t/* >"$findings/$t.regressions.log" 2>&1; then
    note="regression input fails (see $findings/$t.regressions.log)"
  fi
  before=$(ls "$findings" | grep -c "^$t-" || true)
  timeout $((seconds + 60)) "$build/fuzz/$t" -max_total_time="$seconds" -max_len=12288 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus/$t" >"$log" 2>&1
  after=$(ls "$findings" | grep -c "^$t-" || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  new=$((after - before))
  if [ "$new" -gt 0 ]; then
    note="$note $(grep -m1 -E 'check failed|ERROR: (Address|Undefined|libFuzzer)|runtime error' "$log")"
  fi
  printf '%-14s %10s %9s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$new" "$note" >"$findings/$t.row"
  [ -z "$note" ]
}

# Two targets at a time, one per core; the table keeps the targets' order.
status=0
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
printf '%-14s %10s %9s %8s  %s\n' target executions exec/s findings note
for t in "${targets[@]}"; do cat "$findings/$t.row"; done
exit $status
