#!/usr/bin/env bash
# quvo against the tools a scholar would pick instead, on the same page texts, in one run:
#
#   scripts/bench-peers.sh [--runs N] [--queries FILE] [--no-build-time] [COLLECTION_DIR]
#
# COLLECTION_DIR  a collection folder (default: sample/ of the checkout, made with
#                 scripts/make-sample.sh when absent)
# --runs N        runs per query and engine; every figure is the median (default 5)
# --queries FILE  the query mix (default bench/peers/queries.tsv, made for the sample)
# --no-build-time skip timing "quvo-cli build" of the sample's source
#
# Exports the text of every page as the index sees it (bench/peers/peer_export.cpp),
# then times every query of bench/peers/queries.tsv with
#   - quvo in process, the index already open (bench/peers/peer_bench.cpp),
#   - quvo-cli search as a whole command (with hyperfine, beside the bare start of
#     "quvo-cli --help"),
#   - ripgrep over one text file per page (fixed strings, listing matching pages),
#   - SQLite FTS5 with the trigram tokenizer over one row per page (MATCH for words
#     of 3 or more characters, LIKE for shorter ones and wildcards),
#   - Xapian with CJK n-grams over one document per page (phrases of unigrams, for
#     the literal words; only when Debian's python3-xapian is installed),
# checks that every engine finds the same pages, and quvo the same hit counts as a
# reference evaluation of the query on the texts (a disagreement is a defect), and
# measures index open time, index and text sizes, build time and peak memory.
# Prints the table and writes table.md, results.csv, summary.csv, defects.txt and
# latency.png to $QUVO_BENCH_OUT (default /tmp/quvo-bench-peers/results).
#
# Environment: QUVO_BENCH_WORK (scratch folder, default /tmp/quvo-bench-peers),
# QUVO_BENCH_BUILD (build folder, default build-bench), QUVO_BENCH_SOURCE (source
# folder of the collection for the build timing; made from the npm package for the
# default sample). Debian packages: ripgrep sqlite3 gnuplot-nox time python3 nodejs
# hyperfine, and python3-xapian for the Xapian peer.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
queries=$root/bench/peers/queries.tsv
build_time=1
collection=
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --queries) queries=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
        --no-build-time) build_time=0; shift ;;
        -h|--help) sed -n '2,/^set /p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) collection=$1; shift ;;
    esac
done
work=${QUVO_BENCH_WORK:-/tmp/quvo-bench-peers}
out=${QUVO_BENCH_OUT:-$work/results}
build=${QUVO_BENCH_BUILD:-$root/build-bench}

missing=()
for tool in rg sqlite3 gnuplot python3 cmake ninja; do command -v "$tool" > /dev/null || missing+=("$tool"); done
[ -x /usr/bin/time ] || missing+=("/usr/bin/time")
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]} (apt-get install ripgrep sqlite3 gnuplot-nox time python3 cmake ninja-build)" >&2
    exit 2
fi

echo "== building quvo-cli and the benchmark tools in $build"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DQUVO_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target quvo-cli quvo-peer-export quvo-peer-bench -j2
cli=$build/bin/quvo-cli

mkdir -p "$work"
source_dir=${QUVO_BENCH_SOURCE:-}
if [ -z "$collection" ]; then
    collection=$root/sample
    QUVO_CLI=$cli "$root/scripts/make-sample.sh" "$collection"
    if [ "$build_time" = 1 ] && [ -z "$source_dir" ]; then
        echo "== writing the sample's source for the build timing"
        source_dir=$work/source
        node "$root/scripts/sample/convert.js" "$source_dir" > /dev/null
    fi
fi
collection=$(cd "$collection" && pwd)
[ "$build_time" = 1 ] || source_dir=

echo "== exporting the page texts of $collection"
start=$(date +%s.%N)
"$build/bin/quvo-peer-export" --data "$collection" "$work/export"
export_seconds=$(python3 -c "print(round($(date +%s.%N) - $start, 2))")

echo "== quvo in process"
rm -rf "$work/quvo-results"
"$build/bin/quvo-peer-bench" --data "$collection" --queries "$queries" \
    --out "$work/quvo-times.tsv" --results "$work/quvo-results" --min-runs "$runs"

# Debian's python3-xapian serves Debian's own interpreter.
python=python3
if ! python3 -c "import xapian" 2> /dev/null && /usr/bin/python3 -c "import xapian" 2> /dev/null; then
    python=/usr/bin/python3
fi
echo "== quvo-cli, ripgrep, SQLite FTS5 and Xapian"
"$python" "$root/bench/peers/bench_peers.py" --data "$collection" --work "$work" --out "$out" \
    --queries "$queries" --cli "$cli" --runs "$runs" --export-seconds "$export_seconds" \
    ${source_dir:+--build-source "$source_dir"}
