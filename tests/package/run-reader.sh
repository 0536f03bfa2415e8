#!/usr/bin/env bash
# Inside Xvfb (test-installed.sh), in an empty working folder: runs an installed reader
# as the desktop menu does, with no collection named.
#   1. With its splash: the reader reads the player and main.swf from the installed
#      files, and the catalog it reads is the sample's (the collection found by itself;
#      its listing, quvo.txt, is in the cache folder under XDG_CACHE_HOME).
#   2. Without the splash: one search, and a screenshot of the main window.
#   run-reader.sh QUVO SAMPLE_CATALOG ARTIFACT_DIR
# SAMPLE_CATALOG: the sample's listing as quvo-cli catalog prints it.
set -euo pipefail
quvo=$1 catalog=$2 out=$3
files=$(cd "$(dirname "$quvo")/../share/quvo" && pwd)
splash=$out/splash.png shot=$out/main-window.png
fail() { echo "run-reader: $*" >&2; exit 1; }
[ -n "${XDG_CACHE_HOME:-}" ] || fail "XDG_CACHE_HOME must name a folder of this run"
listing() { find "$XDG_CACHE_HOME" -name quvo.txt -print -quit 2>/dev/null; }
rm -f "$splash" "$shot"
[ -z "$(listing)" ] || rm -f "$(listing)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

# Which installed files the reader opens (inotify: whatever process opens them).
opened=$PWD/opened.txt
inotifywait -m -r -e open --format '%w%f' "$files" >"$opened" 2>"$PWD/inotify.log" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q 'Watches established' "$PWD/inotify.log" && break
  sleep 0.1
done

"$quvo" &
pids+=($!)
quvo_pid=$!
ready=0
for _ in $(seq 1 240); do
  sleep 0.5
  kill -0 $quvo_pid 2>/dev/null || fail "the reader ended during its splash"
  if grep -q "^$files/main.swf$" "$opened" && [ -n "$(listing)" ] && cmp -s "$(listing)" "$catalog"; then
    ready=1
    break
  fi
done
if [ "$ready" = 0 ]; then
  sed "s|^$files/||" "$opened" | sort -u >&2
  [ -n "$(listing)" ] && cmp -s "$(listing)" "$catalog" || fail "the reader did not open the sample collection by itself"
  fail "the splash never asked for main.swf"
fi
for f in player/index.html player/ruffle/ruffle.js main.swf; do
  grep -q "^$files/$f$" "$opened" || fail "the player did not read $f"
done
grep -q "^$files/player/ruffle/.*\.wasm$" "$opened" || fail "the player did not read its WebAssembly core"
echo "splash: the player and main.swf read from $files"
echo "collection: the sample's catalog, $(wc -l <"$(listing)") records"
# A picture of the splash for people; the animation may take a while to appear.
sleep 3
import -window root "$splash" 2>/dev/null && echo "splash picture: $splash"
kill $quvo_pid
wait $quvo_pid 2>/dev/null || true

# A modal message (no collection) would hold the window: give up after a while.
timeout 180 "$quvo" --no-splash --demo-search 淑女 --screenshot "$shot" --screenshot-delay 5000 ||
  fail "the reader did not come up without its splash"
read -r size colours < <(identify -format '%wx%h %k\n' "$shot")
[ "$size" = 1280x800 ] && [ "$colours" -gt 16 ] || fail "not a picture of the window: $shot"
echo "screenshot: $shot"
