#!/usr/bin/env bash
# The whole job on Windows when it does not simply go through, under Wine in a
# real window system, the package installed once for all cases:
# - asked to end during the run (the close box by Alt+F4, and FILE, E&XIT by its
#   keys) while a slowed stand-in takes the batches: the window says it closes
#   when the transfer ends, its status and animation go on moving, the program
#   ends by itself with status 0, and the record is the whole invoice;
# - a clerk who may sign on but not upload, and a sign-on the server refuses:
#   what the window and the boxes say, read from outside, the invoice kept on
#   C:\, and the stand-in's record the same as after the Linux program, driven
#   by the same keys against the same stand-in.
# Screenshots go to SHOTS.
#   whole_job_cases_test.sh WINE PACKAGE.msi READER LINUX-BIN SCENARIO SHOTS PREFIX
set -Eeuo pipefail
source "${BASH_SOURCE[0]%/*}/wine_job.sh" "$@"
closing="$caption (closes when the transfer ends)"

# The demo's stand-in, slowed in every upload call: the program under Wine
# takes its time to answer a key, and the run must still be going when the
# closing caption shows.
slow="$work/slow.ini"
sed '/^\[faults\]$/,$d' "$scenario" >"$slow"
printf '[faults]\nprocedure KRT UPLOAD = delay 1500\n' >>"$slow"

# linux_store: the Linux program's settings store, afresh, with the stand-in
# on $port as its only server.
linux_store() {
  rm -rf "$work/linux" && mkdir -p "$work/linux"
  TOLVANE_ROOT="$work/linux" "$linux_bin/tolvane-settings" set 'Software\Tolvane\Kavro\Servers' "127.0.0.1,$port" ''
}
received() { record 'SELECT coalesce(sum(line_count), 0) FROM upload_batches' 2>/dev/null || echo 0; }
# What a case left at the server, for comparing the two programs' runs.
summary() {
  record "SELECT user_name || ' ' || what FROM events ORDER BY rowid"
  record "SELECT 'uploads ' || count(*) FROM uploads"
  record "SELECT 'lines ' || coalesce(sum(line_count), 0) FROM upload_batches"
}

# deliver LINES: an invoice on C:\, prepared by the installed krtcrc.exe.
deliver() {
  find "$c" -maxdepth 1 -type f -iname '*.dat' -delete
  "$linux_bin/tolvane-sample-invoice" --lines "$1" "$c/INVOICE.DAT"
  tr -d '\r' <"$c/INVOICE.DAT" >"$work/invoice-lines"
  timeout 120 "$wine" "$folder/krtcrc.exe" >/dev/null || fail "krtcrc.exe ended with $?"
  scrambled=$(cd "$c" && ls | grep -i -x '[0-9A-F]\{8\}\.DAT')
}
on_drive() { [ -n "$(find "$c" -maxdepth 1 -iname "$1")" ]; }

# upload_starts NAME: the upload utility started, OK pressed.
upload_starts() {
  timeout 600 "$wine" "$folder/KRT_VENDOR_UPLOAD.exe" >"$work/$1.out" 2>"$work/$1.err" &
  upload=$!
  find_window "$caption"
  main=$window
  read_window "$caption" >/dev/null
  has "$1" "^control\|1\|Button\|OK\|.*visible"
  xdotool key Return
}
# ended NAME: the program ended by itself with status 0.
ended() {
  local status=0
  wait "$upload" || status=$?
  [ "$status" -eq 0 ] || fail "$1: KRT_VENDOR_UPLOAD.exe ended with $status: $(cat "$work/$1.err")"
}
# menu_exit NAME CAPTION: FILE, E&XIT by its keys: Alt+F, and X once the menu
# has dropped open.
menu_exit() {
  xdotool key alt+f
  until_has "$1" "$2" "^menu\|in\|1$"
  xdotool key x
}
# status_region: the status line and the animation as the screen shows them,
# cut from the whole screen (a window that goes while it is taken would leave
# import waiting).
status_region() { timeout 30 import -window root -crop "300x150+$((left))+$((top + 16))" +repage rgb:- 2>/dev/null | md5sum; }

# Asked to end during the run, each way.
for way in close-box menu-exit; do
  standin "$way" "$slow"
  deliver 8008  # eight full batches
  upload_starts "$way"
  sign_on PHARM2 'PHARM2PASS!'
  find_window "Signon Message"
  xdotool key Return
  timeout 120 bash -c "until [ \"\$(sqlite3 -cmd '.timeout 10000' '$db' 'SELECT coalesce(sum(line_count), 0) FROM upload_batches' 2>/dev/null || echo 0)\" -ge 1001 ]; do sleep 0.1; done" ||
    fail "$way: the first batch did not arrive"
  xdotool windowactivate --sync "$main"
  if [ "$way" = close-box ]; then xdotool key alt+F4; else menu_exit "$way" "$caption"; fi
  # The window stays, with the closing caption. (A reader would wait on the
  # busy window for every message it sends, to the run's end.)
  wait_window "$(sed 's/[()]/\\&/g' <<<"$closing")" >/dev/null  # xdotool takes a pattern
  [ "$(received)" -lt 8008 ] || fail "$way: asked only after the last batch"
  eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^X=/left=/p; s/^Y=/top=/p')"
  timeout 30 import -window root "$shots/job-$way-closing.png"
  before=$(status_region)
  moved=""
  while kill -0 "$upload" 2>/dev/null; do
    now=$(status_region)
    [ "$now" = "$before" ] || { moved=yes; break; }
  done
  [ -n "$moved" ] || fail "$way: the status and the animation did not move before the program ended"
  ended "$way"
  id=$(record 'SELECT max(id) FROM uploads')
  [ "$(record 'SELECT count(*) FROM uploads')" = 1 ] || fail "$way: not one upload"
  [ -n "$(record "SELECT closed_at FROM uploads WHERE id = $id")" ] || fail "$way: the upload was not closed"
  record "SELECT line FROM upload_lines WHERE upload_id = $id ORDER BY line_number" >"$work/recorded-lines"
  cmp -s "$work/invoice-lines" "$work/recorded-lines" ||
    fail "$way: the record differs from the invoice: $(diff "$work/invoice-lines" "$work/recorded-lines" | head -n 5)"
  for name in INVOICE.DAT INVCRC.dat "$scrambled"; do on_drive "$name" && fail "$way: C:\\$name is still on the drive"; done
done

# The Linux upload utility through the same keys, on the same display, against
# the same stand-in: its drive and settings store under a root of its own.
linux_upload_starts() {
  rm -rf "$work/linux/C" && mkdir -p "$work/linux/C"
  "$linux_bin/tolvane-sample-invoice" --lines 20 "$work/linux/C/INVOICE.DAT"
  TOLVANE_ROOT="$work/linux" QT_QPA_PLATFORM=offscreen "$linux_bin/krtcrc" >/dev/null 2>&1
  env TOLVANE_ROOT="$work/linux" QT_QPA_PLATFORM=xcb "$linux_bin/KRT_VENDOR_UPLOAD" \
    >"$work/linux.out" 2>"$work/linux.err" &
  upload=$!
  undo+=("kill $upload")
  find_window "$caption"
  xdotool key Return
}
# linux_menu_exit: FILE, E&XIT in the Linux window: Alt+F, and Alt+X once the
# menu, a window of the program's own, has dropped open.
linux_menu_exit() {
  local shown
  shown=$(xdotool search --onlyvisible --pid "$upload" 2>/dev/null | wc -l)
  xdotool key alt+f
  for _ in $(seq 600); do
    [ "$(xdotool search --onlyvisible --pid "$upload" 2>/dev/null | wc -l)" -gt "$shown" ] && break
    sleep 0.05
  done
  xdotool key alt+x
}
# next_box: the application's box that follows the one answered, once it shows.
next_box() {
  local first=$window
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "^$box\$" 2>/dev/null | head -n1) || true
    [ -n "$window" ] && [ "$window" != "$first" ] && break
    sleep 0.05
  done
  xdotool windowactivate --sync "$window"
}

# Not uploaded: a clerk the server does not let upload, and a refused sign-on.
# For each: ACCESS VERIFY, then what the Win32 run shows.
for who in clerk locked; do
  case $who in
    clerk) codes=(CLERK1 'CLERK1PASS!') ;;
    locked) codes=(LOCK1 'LOCK1PASS!') ;;
  esac
  for side in linux windows; do
    standin "$who-$side" "$scenario"
    linux_store
    if [ "$side" = windows ]; then
      deliver 20
      upload_starts "$who"
    else
      linux_upload_starts
    fi
    sign_on "${codes[@]}"
    if [ "$who" = clerk ]; then
      find_window "Signon Message"
      xdotool key Return
      if [ "$side" = windows ]; then
        until_has "$who" "$caption" "^control\|[0-9]+\|Edit\|Sorry, there was an error with the sign-on\. Nothing uploaded\|.*visible"
        grep -qE "^control\|(1|2)\|Button\|.*visible" "$work/read" && fail "$who: a button shows after the refusal"
        import -window root "$shots/job-$who.png"
      else
        # The Linux window tells nothing the Wine reader can read; the sign-on
        # is over once the server has the first call.
        timeout 60 bash -c "until grep -q 'KRT UPLOAD' '$work/$who-$side-standin.log'; do sleep 0.1; done" ||
          fail "$who: the Linux program made no first call"
      fi
    else
      # The server's text, then the run's general error box.
      find_window "$box"
      if [ "$side" = windows ]; then
        read_window "$box" >/dev/null
        has "$who" "^control\|[0-9]+\|Static\|This account is locked\. Call the IRM help desk\.\|"
        import -window root "$shots/job-$who-server.png"
      fi
      xdotool key Return
      next_box
      if [ "$side" = windows ]; then
        read_window "$box" >/dev/null
        has "$who" "^control\|[0-9]+\|Static\|.*Sign-on was not completed\.\|"
        import -window root "$shots/job-$who-error.png"
      fi
      xdotool key Return
    fi
    find_window "$caption"
    if [ "$side" = windows ]; then menu_exit "$who" "$caption"; else linux_menu_exit; fi
    status=0
    wait "$upload" || status=$?
    [ "$status" -eq 0 ] || fail "$who ($side): ended with $status: $(cat "$work/$([ "$side" = linux ] && echo linux || echo "$who").err")"
    summary >"$work/$who-$side.record"
  done
  # What the Windows run left: the invoice on C:\, the security file used up,
  # nothing recorded beyond what the Linux run's record holds.
  on_drive INVOICE.DAT || fail "$who: C:\\INVOICE.DAT is gone"
  on_drive "$scrambled" || fail "$who: C:\\$scrambled is gone"
  on_drive INVCRC.dat && fail "$who: the security file was not used up"
  grep -qx 'lines 0' "$work/$who-windows.record" || fail "$who: lines were recorded"
  cmp -s "$work/$who-linux.record" "$work/$who-windows.record" ||
    fail "$who: the record differs from the Linux program's: $(diff "$work/$who-linux.record" "$work/$who-windows.record")"
done

finish "asked to end during the run, the program waited for the transfer; refused, it kept the invoice and recorded what the Linux program records"
