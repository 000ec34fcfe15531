#!/bin/sh
# wine_run.sh PREFIX --prefix | PREFIX PROGRAM [ARGUMENT...]
# Makes the tests' own wine prefix, or runs a Windows program in it, quietly, and gives the
# program's exit status.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$1" = "--prefix" ]; then
  # Made once; wine brings a prefix up to date itself when it starts a program.
  [ -f "$prefix/system.reg" ] && exit 0
  mkdir -p "$prefix"
  wineboot --init >/dev/null 2>&1
  # The server stays a few seconds after the last program; wait for it so the prefix is whole.
  wineserver --wait
  exit 0
fi
exec wine "$@"
