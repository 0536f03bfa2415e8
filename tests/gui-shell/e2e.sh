#!/usr/bin/env bash
# Starts the real reader under Xvfb on a collection and keeps a screenshot of its window.
#   e2e.sh QUVO COLLECTION ARTIFACT_DIR
# Without the collection (the fixture not built) the conformance collection is unpacked.
set -euo pipefail
quvo=$1 data=$2 out=$3
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/quvo-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ ! -f "$data/quvo.dir" ]; then
  here=$(cd "$(dirname "$0")" && pwd)
  "$here/../../../shared/conformance/run.sh" --unpack "$work/collection" >/dev/null
  data=$work/collection
fi
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export QT_QPA_PLATFORM=xcb   # a real X window under Xvfb, whatever the caller uses
shot=$out/main-window.png
rm -f "$shot"
cd "$work"
xvfb-run -a -s "-screen 0 1280x800x24" "$quvo" --no-splash --data "$data" \
  --screenshot "$shot" --screenshot-delay 3000 >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
grep -q '^screenshot: ' "$work/log" || { cat "$work/log"; exit 1; }
# A real picture of the window: a PNG of the screen's size, not one flat colour.
python3 - "$shot" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
w, h = struct.unpack('>II', data[16:24])
assert (w, h) == (1280, 800), (w, h)
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'IDAT':
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
raw = zlib.decompress(idat)
assert len(set(raw[::101])) > 16, 'the screenshot is one flat colour'
PY
# The layout entry was written when the window closed.
grep -q '^Panes_0=' "$XDG_CONFIG_HOME"/*/*.ini
echo "screenshot: $shot"
