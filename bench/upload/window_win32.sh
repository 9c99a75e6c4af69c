#!/usr/bin/env bash
# KRT_VENDOR_UPLOAD.exe's size once stripped, beside the 2 MB it is to stay under,
# and how long its window takes to show under Wine on a display of its own
# (Xvfb, openbox): the median of 5 starts, from the start to the window shown
# with its report, beside the 1 s it is to take at most. The lines go to
# $BENCH_SUMMARY too.
#   bench/upload/window_win32.sh WINDOWS_BIN WINE PREFIX
set -Eeuo pipefail
winbin=$1 wine=$2
export WINEPREFIX=$3 WINEDEBUG=-all
tryout="$winbin/KRT_VENDOR_UPLOAD.exe" reader="$winbin/tolvane-window-reader.exe" shots="$WINEPREFIX-shots"
source "${BASH_SOURCE[0]%/*}/../../tests/windows/wine_desktop.sh"

say() {
  echo "$1"
  [ -n "${BENCH_SUMMARY:-}" ] && echo "$1" >> "$BENCH_SUMMARY"
  return 0
}

x86_64-w64-mingw32-strip -o "$work/stripped.exe" "$winbin/KRT_VENDOR_UPLOAD.exe"
size=$(stat -c %s "$work/stripped.exe")
say "$(awk -v s="$size" 'BEGIN { printf "%-40s %9.2f MB   %-40s %9.2f MB   size %6.2fx   target <= 1.00x: %s\n",
  "KRT_VENDOR_UPLOAD.exe, stripped", s / 1048576, "the limit", 2, s / 2097152, s <= 2097152 ? "met" : "MISSED" }')"

# An invoice that passes, so the window shows its whole report.
drive="$WINEPREFIX/drive_c"
printf 'HDR^0001^BENCH\r\nITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12\r\n' >"$drive/INVOICE.DAT"
timeout 120 "$wine" "$winbin/krtcrc.exe" >/dev/null 2>&1
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  timeout 120 "$wine" "$tryout" >/dev/null 2>&1 &
  program=$!
  window=$(wait_window "DRUG ACCOUNTABILITY UPLOAD UTILITY")
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
  xdotool windowactivate --sync "$window" key Escape
  wait "$program" || true
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
say "$(awk -v m="$median" 'BEGIN { printf "%-40s %9d ms   %-40s %9d ms   time %6.2fx   target <= 1.00x: %s\n",
  "KRT_VENDOR_UPLOAD.exe window up (Wine)", m, "the limit", 1000, m / 1000, m <= 1000 ? "met" : "MISSED" }')"
find "$drive" -maxdepth 1 -type f -iname '*.dat' -delete
