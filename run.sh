#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample collection if absent and
# starts the reader on it.
set -euo pipefail
cd "$(dirname "$0")"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

scripts/install-deps.sh
scripts/build.sh build
scripts/make-sample.sh sample

if [ -x build/bin/quvo ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/quvo --data sample "$@"
  fi
  scripts/headless-demo.sh sample
else
  echo "The desktop reader was not built; here is the collection through quvo-cli:"
  build/bin/quvo-cli catalog --data sample | head -n 20
  build/bin/quvo-cli search --data sample --range 1 -- 明月 | tail -n 5
fi
