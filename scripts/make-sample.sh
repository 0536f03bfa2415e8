#!/usr/bin/env bash
# Makes the sample collection in DIR from the npm package chinese-poetry,
# unless DIR already holds a complete collection.
#   scripts/make-sample.sh DIR        (quvo-cli from $QUVO_CLI or build/bin/quvo-cli)
set -euo pipefail
if [ $# != 1 ]; then
  echo "usage: scripts/make-sample.sh DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
cli=${QUVO_CLI:-$root/build/bin/quvo-cli}

# quvo-cli build writes a collection into a temporary folder and renames it
# into place, so a folder with every file is a finished one.
complete=1
for f in Index-fl.h Index-fl.cnt Index-idx.h Index-idx.m Index_desc-idx.h Index_desc-idx.m \
         Index_content-idx.h Index_content-idx.m quvo.dir yitizi.txt; do
  [ -f "$dir/$f" ] || complete=0
done
if [ "$complete" = 1 ]; then
  echo "sample collection: $dir is complete"
  exit 0
fi
if [ ! -x "$cli" ]; then
  echo "make-sample.sh: $cli not found; build quvo-cli first (or set QUVO_CLI)" >&2
  exit 1
fi

source=$(mktemp -d "${TMPDIR:-/tmp}/quvo-sample-source.XXXXXX")
trap 'rm -rf "$source"' EXIT
echo "sample collection: arranging the texts of chinese-poetry ..."
node "$root/scripts/sample/convert.js" "$source/texts"
echo "sample collection: building $dir ..."
"$cli" build "$source/texts" "$dir"
