#!/usr/bin/env bash
# Runs a test program of the Win32 windows under Wine on a desktop of its own
# (Xvfb, openbox, the prefix PREFIX): top-level windows need a display.
#   on_desktop.sh WINE PROGRAM PREFIX [ARGS...]
set -Eeuo pipefail
wine=$1 program=$2
export WINEPREFIX=$3 WINEDEBUG=-all
shift 3
tryout=$program reader= shots="$WINEPREFIX-shots"
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"
timeout 300 "$wine" "$program" "$@"
