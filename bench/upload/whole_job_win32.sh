#!/usr/bin/env bash
# The whole job of a 2500-line invoice through KRT_VENDOR_UPLOAD.exe's Win32
# windows under Wine, beside the Linux KRT_VENDOR_UPLOAD's through its own, both
# on one display of their own (Xvfb, openbox), driven by the same key presses
# against the same stand-in: from the start to the program's end, and the run
# alone (from the Enter on the server's message to the box that says the
# invoice went). Pairs run interleaved; the medians are compared, beside the
# 2x the Windows program is to take at most. The lines go to $BENCH_SUMMARY too.
#   bench/upload/whole_job_win32.sh LINUX_BIN WINDOWS_BIN WINE PREFIX
set -Eeuo pipefail
linux_bin=$1 winbin=$2 wine=$3
export WINEPREFIX=$4 WINEDEBUG=-all
tryout="$winbin/KRT_VENDOR_UPLOAD.exe" reader="$winbin/tolvane-window-reader.exe" shots="$WINEPREFIX-shots"
source "${BASH_SOURCE[0]%/*}/../../tests/windows/wine_desktop.sh"
pairs="${WHOLE_JOB_PAIRS:-3}"
lines=2500
caption="DRUG ACCOUNTABILITY UPLOAD UTILITY"
box="DRUG ACCOUNTABILITY UPLOAD"

say() {
  echo "$1"
  [ -n "${BENCH_SUMMARY:-}" ] && echo "$1" >> "$BENCH_SUMMARY"
  return 0
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

"$linux_bin/tolvane-standin" --port 0 --scenario "${BASH_SOURCE[0]%/*}/../../server/scenarios/demo.ini" \
  --database "$work/standin.db" >"$work/standin.log" 2>&1 &
pids+=($!)
timeout 30 bash -c "until grep -q 'listening on .* port [0-9]' '$work/standin.log'; do sleep 0.05; done"
port=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$work/standin.log" | head -n1)
servers='HKLM\Software\Tolvane\Kavro\Servers'
timeout 60 "$wine" reg delete "$servers" /f >/dev/null 2>&1 || true
timeout 60 "$wine" reg add "$servers" /v "127.0.0.1,$port" /d "" /f >/dev/null
mkdir -p "$work/linux/C"
TOLVANE_ROOT="$work/linux" "$linux_bin/tolvane-settings" set 'Software\Tolvane\Kavro\Servers' "127.0.0.1,$port" ''

# The same invoice on both drives, prepared by each side's krtcrc.
win_drive="$WINEPREFIX/drive_c" linux_drive="$work/linux/C"
"$linux_bin/tolvane-sample-invoice" --lines "$lines" "$work/INVOICE.DAT"
prepare() {
  find "$win_drive" -maxdepth 1 -type f -iname '*.dat' -delete
  rm -f "$linux_drive"/*
  cp "$work/INVOICE.DAT" "$win_drive/" && cp "$work/INVOICE.DAT" "$linux_drive/"
  timeout 120 "$wine" "$winbin/krtcrc.exe" >/dev/null 2>&1
  TOLVANE_ROOT="$work/linux" QT_QPA_PLATFORM=offscreen "$linux_bin/krtcrc" >/dev/null 2>&1
}

# job SIDE: one whole job as a clerk does it; prints "TOTAL RUN" in seconds.
job() {
  local start program asked shown
  start=$(now)
  if [ "$1" = windows ]; then
    timeout 300 "$wine" "$tryout" >/dev/null 2>&1 &
  else
    env TOLVANE_ROOT="$work/linux" QT_QPA_PLATFORM=xcb "$linux_bin/KRT_VENDOR_UPLOAD" >/dev/null 2>&1 &
  fi
  program=$!
  find_window "$caption"
  xdotool key Return
  sign_on PHARM2 'PHARM2PASS!'
  find_window "Signon Message"
  asked=$(now)
  xdotool key Return
  find_window "$box"
  shown=$(now)
  xdotool key Return
  wait "$program"
  echo "$(seconds "$start" "$(now)") $(seconds "$asked" "$shown")"
}

echo "$lines lines; $pairs interleaved pairs, each side on the same display and stand-in"
win_total=() win_run=() linux_total=() linux_run=()
for i in $(seq "$pairs"); do
  prepare
  read -r wt wr < <(job windows)
  read -r lt lr < <(job linux)
  [ "$(sqlite3 "$work/standin.db" 'SELECT count(*) FROM uploads WHERE closed_at IS NOT NULL')" = $((2 * i)) ] ||
    { echo "whole_job_win32: an upload did not arrive whole" >&2; exit 1; }
  printf '  pair %d: Windows under Wine %s s (the run %s s), Linux %s s (the run %s s)\n' "$i" "$wt" "$wr" "$lt" "$lr"
  win_total+=("$wt") win_run+=("$wr") linux_total+=("$lt") linux_run+=("$lr")
done
line() {
  local a b
  a=$(printf '%s\n' "${@:3:$pairs}" | median)
  b=$(printf '%s\n' "${@:$((3 + pairs)):$pairs}" | median)
  say "$(awk -v n="$1" -v r="$2" -v a="$a" -v b="$b" 'BEGIN { x = a / b
    printf "%-40s %9.2f s   %-40s %9.2f s   time %6.2fx   target <= 2.00x: %s\n", n, a, r, b, x, x <= 2 ? "met" : "MISSED" }')"
}
line "whole job, 2500 lines, Win32 (Wine)" "the same on Linux" "${win_total[@]}" "${linux_total[@]}"
line "its run, message to box, Win32 (Wine)" "the same on Linux" "${win_run[@]}" "${linux_run[@]}"
find "$win_drive" -maxdepth 1 -type f -iname '*.dat' -delete
