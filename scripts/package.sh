#!/usr/bin/env bash
# Builds the Debian packages into build/packages/ (or $QUVO_BUILD/packages/):
#   quvo_VERSION_amd64.deb        the reader, quvo-cli and their files
#   quvo-sample_VERSION_all.deb   the sample collection (made in sample/ first if absent)
# Install them with: apt install ./build/packages/quvo_*.deb ./build/packages/quvo-sample_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUVO_BUILD:-build}
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

scripts/install-deps.sh
[ -f node_modules/@ruffle-rs/ruffle/ruffle.js ] ||
  { echo "package.sh: node_modules/@ruffle-rs/ruffle is missing (npm ci): no splash player to ship" >&2; exit 1; }
scripts/build.sh "$build"
QUVO_CLI=$PWD/$build/bin/quvo-cli scripts/make-sample.sh sample

cmake -S . -B "$build" -DQUVO_SAMPLE_DIR="$PWD/sample" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -rf "$build/packages"
start=$SECONDS
# The program compresses well and rarely changes hands in bulk: xz. The collection is
# large and its indexes compress poorly: gzip, several times faster for a few percent.
(cd "$build" && cpack -G DEB -D CPACK_COMPONENTS_ALL=reader >/dev/null)
echo "package quvo: $((SECONDS - start)) s"
start=$SECONDS
(cd "$build" && cpack -G DEB -D CPACK_COMPONENTS_ALL=sample -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >/dev/null)
echo "package quvo-sample: $((SECONDS - start)) s"
rm -rf "$build/packages/_CPack_Packages"
ls -l "$build"/packages/*.deb
