#!/usr/bin/env bash
# Whether every page a search lists shows a mark (build/bin/quvo-markcheck):
# the query mix on the three search targets, every listed page rendered.
#   scripts/check-markable.sh [COLLECTION] [-- QUERY...]
# Without COLLECTION the sample collection is built afresh by this checkout's
# quvo-cli into a temporary folder (about 15 s) and removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${QUVO_BIN:-$root/build/bin}
collection=
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  collection=$1
  shift
fi
[ "${1:-}" = -- ] && shift
if [ -z "$collection" ]; then
  temp=$(mktemp -d "${TMPDIR:-/tmp}/quvo-markable.XXXXXX")
  trap 'rm -rf "$temp"' EXIT
  collection=$temp/sample
  QUVO_CLI=$bin/quvo-cli "$root/scripts/make-sample.sh" "$collection" >&2
fi
status=0
if [ $# -gt 0 ]; then
  "$bin/quvo-markcheck" --data "$collection" -- "$@" || status=$?
else
  "$bin/quvo-markcheck" --data "$collection" || status=$?
fi
exit $status
