#!/usr/bin/env bash
# Clones texts of the Kanseki Repository and builds a collection of them.
#   scripts/make-kanripo.sh [--texts FOLDER] DIR ID...
# Each ID (e.g. KR1h0002) is cloned from https://github.com/kanripo/ID into
# FOLDER (default: kanripo-texts beside DIR); texts already there are kept as
# they are. DIR is then built from every text in FOLDER, with the variant
# groups of the OpenCC tables (FOLDER/variants.txt, made once when node and
# opencc_dict are there).
# QUVO_CLI chooses quvo-cli (default build/bin/quvo-cli); KANRIPO_LOCAL=PATH
# takes PATH/ID instead of cloning (a folder of clones made before, offline).
set -euo pipefail
usage="usage: scripts/make-kanripo.sh [--texts FOLDER] DIR ID...   (IDs such as KR1h0002, from the catalog)"
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${QUVO_CLI:-$root/build/bin/quvo-cli}

texts=
if [ "${1:-}" = --texts ]; then
  [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
  texts=$2
  shift 2
fi
case "${1:-}" in -h|--help) echo "$usage"; exit 0 ;; esac
if [ $# -lt 2 ]; then
  echo "$usage" >&2
  exit 2
fi
dir=$1
shift
texts=${texts:-$(dirname "$dir")/kanripo-texts}
for id in "$@"; do
  if ! [[ $id =~ ^KR[0-9][a-z][0-9A-Za-z]+$ ]]; then
    echo "make-kanripo.sh: \"$id\" is not a text ID (KR, a branch digit, a class letter, a number: KR1h0002)" >&2
    exit 2
  fi
done
if [ ! -x "$cli" ]; then
  echo "make-kanripo.sh: $cli not found; build quvo-cli first (or set QUVO_CLI)" >&2
  exit 1
fi
if [ -z "${KANRIPO_LOCAL:-}" ] && ! command -v git >/dev/null; then
  echo "make-kanripo.sh: git is needed to clone the texts (apt-get install git)" >&2
  exit 1
fi

mkdir -p "$texts"
for id in "$@"; do
  if [ -e "$texts/$id" ]; then
    echo "$id: already in $texts"
  elif [ -n "${KANRIPO_LOCAL:-}" ]; then
    if [ ! -d "$KANRIPO_LOCAL/$id" ]; then
      echo "make-kanripo.sh: $KANRIPO_LOCAL/$id: no such text folder" >&2
      exit 1
    fi
    ln -s "$(cd "$KANRIPO_LOCAL/$id" && pwd)" "$texts/$id"
    echo "$id: linked from $KANRIPO_LOCAL"
  else
    echo "$id: cloning https://github.com/kanripo/$id ..."
    # A hidden name until complete: the builder skips it.
    if ! git clone --quiet --depth 1 "https://github.com/kanripo/$id" "$texts/.$id.partial"; then
      rm -rf "$texts/.$id.partial"
      echo "make-kanripo.sh: $id could not be cloned (is the ID right? is there a network?)" >&2
      exit 1
    fi
    mv "$texts/.$id.partial" "$texts/$id"
  fi
done
# The variant groups of the sample (Debian's OpenCC tables), when they can be made here.
if [ ! -f "$texts/variants.txt" ] && command -v node >/dev/null && command -v opencc_dict >/dev/null; then
  node -e 'require(process.argv[1]).writeVariants(process.argv[2])' "$root/scripts/sample/layout.js" \
    "$texts/variants.txt" && echo "variants.txt: written from the OpenCC tables"
fi
echo "building $dir from $texts ..."
"$cli" build "$texts" "$dir"
