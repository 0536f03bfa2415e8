#!/usr/bin/env bash
# Installs the Debian packages into a throwaway root and runs what a user would from
# the installed files alone: quvo-cli check and one search on the sample package's
# collection, and the reader under Xvfb, which finds its splash files and the sample
# by itself. Checks the packages with lintian (no errors) and the AppStream data.
#   tests/package/test-installed.sh PACKAGE_DIR ARTIFACT_DIR
set -euo pipefail
[ $# = 2 ] || { echo "usage: $0 PACKAGE_DIR ARTIFACT_DIR" >&2; exit 2; }
pkgs=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "test-installed: $*" >&2; exit 1; }

shopt -s nullglob
reader=("$pkgs"/quvo_*_amd64.deb)
sample=("$pkgs"/quvo-sample_*_all.deb)
shopt -u nullglob
[ ${#reader[@]} = 1 ] || fail "expected one quvo_*_amd64.deb in $pkgs"
[ ${#sample[@]} = 1 ] || fail "expected one quvo-sample_*_all.deb in $pkgs"

work=$(mktemp -d "${TMPDIR:-/tmp}/quvo-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

echo "-- the package's fields"
depends=$(dpkg-deb -f "${reader[0]}" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "${reader[0]}" Recommends)"
for p in libqt6widgets6 libqt6webenginecore6 libqt6webenginecore6-bin fonts-noto-cjk libc6; do
  [[ ", $depends," == *", $p "* || ", $depends," == *", $p,"* ]] || fail "Depends lacks $p"
done
# Every dependency is a Debian 12 package (this machine has each, having built the program).
for p in $(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:any//' | tr -d ' ' | sort -u); do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || fail "unknown dependency $p"
done

echo "-- dpkg --root $root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The throwaway root has no libraries: the programs run on this machine's.
dpkg --root="$root" --force-depends -i "${reader[0]}" "${sample[0]}" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg could not install the packages"; }
dpkg --root="$root" -L quvo quvo-sample >"$out/files.txt"
for f in usr/bin/quvo usr/bin/quvo-cli usr/share/quvo/main.swf usr/share/quvo/player/index.html \
         usr/share/quvo/player/ruffle/ruffle.js usr/share/applications/quvo.desktop \
         usr/share/man/man1/quvo.1.gz usr/share/man/man1/quvo-cli.1.gz \
         usr/share/doc/quvo/copyright usr/share/doc/quvo/changelog.Debian.gz \
         usr/share/doc/quvo-sample/copyright usr/share/quvo/sample/quvo.dir usr/share/quvo/variants.txt; do
  [ -s "$root/$f" ] || fail "not installed: /$f"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/quvo.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}px icon"
done
[ "$(ls "$root/usr/bin")" = "$(printf 'quvo\nquvo-cli')" ] || fail "more than the two programs in /usr/bin"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}"
man --warnings -l "$root/usr/share/man/man1/quvo.1.gz" "$root/usr/share/man/man1/quvo-cli.1.gz" \
  2>"$work/man.log" >/dev/null
[ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "the manual pages have errors"; }

echo "-- lintian"
# Errors fail; warnings and notes are listed (in ARTIFACT_DIR/lintian.txt too).
rc=0
lintian --tag-display-limit 0 --fail-on error "${reader[0]}" "${sample[0]}" >"$out/lintian.txt" \
  2>"$work/lintian.err" || rc=$?
cat "$out/lintian.txt"
[ "$rc" = 0 ] || { grep -v 'root privileges' "$work/lintian.err" >&2 || true; fail "lintian: errors or no run"; }

echo "-- the installed quvo-cli on the installed sample"
cli=$root/usr/bin/quvo-cli
data=$root/usr/share/quvo/sample
"$cli" check --data "$data"
"$cli" search --data "$data" --range 1 -- 淑女 >"$work/search.txt"
tail -n 1 "$work/search.txt"
grep -q -E '^全部で [1-9][0-9]* 頁で、[1-9][0-9]* 箇所でした。$' "$work/search.txt" || fail "the search found nothing"
# Without --data the installed quvo-cli reads the installed sample, as the reader does.
(unset QUVO_DATA; "$cli" search --range 1 -- 淑女) | cmp -s - "$work/search.txt" ||
  fail "quvo-cli without --data did not read the installed sample"

"$cli" catalog --data "$data" >"$work/catalog.txt"
# A source without variants.txt gets the installed table.
mkdir -p "$work/source/01 甲/01 書"
echo "爲之" >"$work/source/01 甲/01 書/01 卷.txt"
"$cli" build "$work/source" "$work/built" 2>"$work/build.log"
grep -q "variant groups from quvo's table $root/usr/share/quvo/variants.txt" "$work/build.log" ||
  { cat "$work/build.log"; fail "the installed builder did not take the installed variant table"; }

echo "-- the installed reader under Xvfb"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=xcb
unset QUVO_DATA QUVO_MASK
mkdir "$work/cwd"
(cd "$work/cwd" && timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" \
   "$here/run-reader.sh" "$root/usr/bin/quvo" "$work/catalog.txt" "$out") >"$work/reader.log" 2>&1 ||
  { grep -v AudioContext "$work/reader.log"; fail "the installed reader failed"; }
grep -E '^(splash|splash picture|collection|screenshot): ' "$work/reader.log"
echo "installed packages: all checks passed"
