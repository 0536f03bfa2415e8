#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

scripts/install-deps.sh
scripts/build.sh build

echo "== unit and integration tests"
ctest --test-dir build --output-on-failure -j "$(nproc)"

echo "== conformance set"
../shared/conformance/run.sh build/bin/quvo-cli

echo "== Debian packages, installed into a throwaway root and run from there"
scripts/package.sh
tests/package/test-installed.sh build/packages build/artifacts/package

# One clang build serves both: the core tests under the sanitizers and the fuzz targets.
echo "== core tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
scripts/fuzz.sh --configure
cmake --build build-fuzz -j "$(nproc)"
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -L core

echo "== each fuzz target briefly (libFuzzer, clang, ASan + UBSan)"
scripts/fuzz.sh "${QUVO_FUZZ_SECONDS:-20}"

echo "all tests passed"
