#!/usr/bin/env bash
# Writes the manual page of quvo-cli from its --help and each command's --help.
#   quvo-cli-man.sh QUVO_CLI VERSION OUT.1
set -euo pipefail
cli=$1 version=$2 out=$3
include=$(mktemp "${TMPDIR:-/tmp}/quvo-cli-man.XXXXXX")
trap 'rm -f "$include"' EXIT

# roff takes a backslash, and a dot or quote at the start of a line, as its own.
as_roff() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"; }
{
  echo '[>DESCRIPTION]'
  echo '.SH COMMANDS'
  for command in search render page entry catalog similar build check; do
    echo ".SS $command"
    echo '.nf'
    "$cli" "$command" --help | as_roff
    echo '.fi'
  done
  echo '[SEE ALSO]'
  echo '.BR quvo (1)'
} >"$include"

help2man --locale=C.UTF-8 --no-info --no-discard-stderr --version-string="$version" \
  --name='search, read, build and check collections of classical Chinese texts' \
  --include="$include" --output="$out" "$cli"
