#!/bin/sh
# Runs a Windows program under Wine on a display of its own: Wine's windows
# need an X server. A Wine server keeps the display its first program had, so
# the one still running for the prefix is waited for before, and this one
# after, the program runs.
#   cmake/wine-on-xvfb.sh PROGRAM.exe [ARGUMENTS...]
#   cmake/wine-on-xvfb.sh --sh SCRIPT [ARGUMENTS...]   a shell script that runs wine itself
runner=wine
if [ "${1:-}" = "--sh" ]; then
  runner=sh
  shift
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'runner=$1; shift; wineserver -w; "$runner" "$@"; status=$?; wineserver -w; exit $status' wine-on-xvfb "$runner" "$@"
