#!/usr/bin/env bash
# Shows the reader at work where there is no display: starts it under Xvfb on a
# collection, runs one search, saves a screenshot, then shows the same search through
# quvo-cli.
#   scripts/headless-demo.sh DIR [WORD]      (build folder: $QUVO_BUILD, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 DIR [WORD]" >&2; exit 2; }
data=$(cd "$1" && pwd)
word=${2:-淑女}
build=${QUVO_BUILD:-build}
echo "No display here: the reader runs under Xvfb on $data, searches \"$word\" and leaves a screenshot."

[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb   # a real X window under Xvfb
shot=$PWD/$build/headless-demo.png
log=$(mktemp "${TMPDIR:-/tmp}/quvo-demo.XXXXXX")
trap 'rm -f "$log"' EXIT
rm -f "$shot"
if xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/quvo" --no-splash --data "$data" \
     --demo-search "$word" --screenshot "$shot" --screenshot-delay 4000 >"$log" 2>&1 && [ -f "$shot" ]; then
  echo "Screenshot of the reader: $shot"
else
  echo "The reader could not be shown under Xvfb; its last words:" >&2
  tail -n 5 "$log" >&2
fi

echo
echo "The same search with quvo-cli:"
"$build/bin/quvo-cli" search --kwic --data "$data" --range 1 -- "$word"
