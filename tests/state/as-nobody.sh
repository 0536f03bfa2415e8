#!/bin/sh
# Runs the read-only folder tests as an ordinary user, since root writes into
# read-only folders. Exit 77 (skipped) when no ordinary user can run them here.
bin=$1
filter='--gtest_filter=*ReadOnly*'
if [ "$(id -u)" != 0 ]; then exec "$bin" "$filter"; fi
command -v setpriv >/dev/null || exit 77
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
$as_nobody test -x "$bin" || exit 77
exec $as_nobody env HOME=/tmp TMPDIR=/tmp "$bin" "$filter"
