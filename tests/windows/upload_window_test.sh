#!/usr/bin/env bash
# KRT_VENDOR_UPLOAD.exe under Wine in a real window system, as a clerk uses it:
# an invoice on the prefix's drive C prepared by krtcrc.exe, the program started,
# its main window read from outside (the report equal to what the report mode
# prints), and driven by keys pressed through the X server (the menu by Alt+F,
# F10 and arrows, F1, Tab, Escape, the close box). Screenshots go to SHOTS.
#   upload_window_test.sh WINE UPLOAD READER SHOTS PREFIX
# The whole job (OK, Connect To, the sign-on, the upload to a stand-in) goes on
# from the ready window: see `ready` below.
set -Eeuo pipefail
wine=$1 upload=$2 reader=$3 shots=$4
export WINEPREFIX=$5 WINEDEBUG=-all
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"

main="DRUG ACCOUNTABILITY UPLOAD UTILITY"
title="DRUG ACCOUNTABILITY UPLOAD"
drive="$WINEPREFIX/drive_c"
krtcrc="$(dirname "$upload")/krtcrc.exe"

# clear_drive: drive C without the invoice and what krtcrc made of it.
clear_drive() {
  find "$drive" -maxdepth 1 -type f -iname '*.dat' -delete
}
# start NAME: starts the program (in place of the tryout); `ended NAME STATUS`
# waits for its end.
start() {
  timeout 180 "$wine" "$upload" >"$work/$1.out" 2>"$work/$1.err" &
  upload_pid=$!
}
ended() {
  local status=0
  wait "$upload_pid" || status=$?
  [ "$status" -eq "$2" ] || fail "$1: ended with $status, not $2: $(cat "$work/$1.err")"
}
# active NAME: the window is up with its report and has taken the focus (the
# report has it first), so keys reach it.
active() {
  find_window "$main"
  until_has "$1" "$main" "^control\|2\|Button\|Cancel\|.*visible"
  memo=$(sed -n 's/^control|\([0-9]*\)|Edit|.*/\1/p' "$work/read")
  read_window "$main" "$memo" >/dev/null
}
# ready NAME: the program started on a prepared invoice, its window active and
# offering OK.
ready() {
  start "$1"
  active "$1"
  has "$1" "^control\|1\|Button\|OK\|.*visible"
}
# menu NAME KEY OPEN: presses KEY and waits until the window's thread is in its
# menu with OPEN menus dropped open, so the next key reaches the menu.
menu() {
  xdotool key "$2"
  until_has "$1" "$main" "^menu\|in\|$3$"
}
# box NAME TEXT: a box titled with the application's title says TEXT; Enter
# closes it and the main window is active again.
box() {
  find_window "$title"
  read_window "$title" >/dev/null
  has "$1" "^control\|[0-9]+\|Static\|$2"
  xdotool key Return
  find_window "$main"
}

clear_drive
printf 'HDR^0001^CARDINAL HEALTH\r\nITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12\r\n' >"$drive/INVOICE.DAT"
timeout 120 "$wine" "$krtcrc" >/dev/null 2>"$work/krtcrc.err" || fail "krtcrc.exe: $(cat "$work/krtcrc.err")"

# The report mode and the command line, as on Linux.
TOLVANE_UPLOAD_PRINT_REPORT=1 timeout 120 "$wine" "$upload" | tr -d '\r' >"$work/report" ||
  fail "the report mode refused the prepared invoice"
grep -qx "Press the OK button to proceed with the upload." "$work/report" || fail "report: $(cat "$work/report")"
[ "$(timeout 60 "$wine" "$upload" --version | tr -d '\r')" = "KRT_VENDOR_UPLOAD $(sed -n 's/^project(Tolvane VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
  fail "--version"
status=0
timeout 60 "$wine" "$upload" --bogus >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "a wrong argument ended with $status, not 3"
report=$(awk 'NR > 1 { printf "\\\\r\\\\n" } { printf "%s", $0 }' "$work/report" | sed 's/[.()]/\\&/g')

# The ready window: the report in its text box, OK the default, Cancel beside
# it, the focus in the report; Tab goes OK, Cancel and round.
ready ready
has ready "^window\|$main\|"
has ready "^menu\|out\|0$"
has ready "^control\|[0-9]+\|Edit\|$report\|0,8,329,121\|visible tabstop group readonly focus$"
has ready "^control\|[0-9]+\|Static\|Memo1\|"
has ready "^control\|1\|Button\|OK\|24,152,75,25\|visible tabstop group default$"
has ready "^control\|2\|Button\|Cancel\|256,152,75,25\|visible tabstop group$"
# What a screen reader hears: the report named by its hidden label, read-only
# text, not protected; the buttons by their captions.
has ready "^accessible\|$memo\|Memo1\|text\|readonly focused$"
has ready "^accessible\|1\|OK\|"
has ready "^accessible\|2\|Cancel\|"
grep -qE "^control\|[0-9]+\|Static\|This window closes when the transfer ends\.\|.*\|[^|]*visible" "$work/read" &&
  fail "ready: the closing note shows"
import -window root "$shots/upload-ready.png"
tab_round ready "$main" 1 2 "$memo"

# F1 is the about box; Escape closes it.
xdotool key F1
find_window "About KRT_VENDOR_UPLOAD"
read_window "About KRT_VENDOR_UPLOAD" >/dev/null
has about "^control\|1\|Button\|OK\|"
import -window root "$shots/upload-about.png"
xdotool key Escape
find_window "$main"

# F10 takes the menu bar: Right to HELP, Down opens it on ABOUT, Enter takes it.
menu f10 F10 0
menu f10 Right 0
menu f10 Down 1
xdotool key Return
find_window "About KRT_VENDOR_UPLOAD"
xdotool key Return
find_window "$main"

# Alt+H opens HELP: Down to Help Topics, Enter: the window's topic in the help window.
menu help alt+h 1
xdotool key Down Return
find_window "Help - The upload utility"
read_window "Help - The upload utility" >/dev/null
has help "^control\|[0-9]+\|Static\|The upload utility\|"
has help "^list\|[0-9]+\|[1-9][0-9]*\|0$"
has help "^entry\|[0-9]+\|0\|The upload utility$"
has help "^control\|[0-9]+\|Edit\|.+\|196,26,416,355\|visible tabstop group readonly focus$"
import -window root "$shots/upload-help.png"
# Alt+T to the list, Down to the next topic: its title and caption follow.
xdotool key alt+t Down
find_window "Help - TOLVANE Sign-on"
read_window "Help - TOLVANE Sign-on" >/dev/null
has help-next "^control\|[0-9]+\|Static\|TOLVANE Sign-on\|"
xdotool key Escape
find_window "$main"

# Alt+F opens FILE: Enter on its first item prepares the invoice again; the
# window checks afresh and says it is ready.
menu prepare alt+f 1
xdotool key Return
box prepare "The invoice is ready for upload: 2 lines\."
until_has prepare "$main" "^control\|[0-9]+\|Edit\|$report\|"
has prepare "^control\|1\|Button\|OK\|.*visible"

# Cancel by Escape ends the program with 0.
xdotool key Escape
ended ready 0

# FILE, E&XIT by its access key within the menu.
ready exit
menu exit alt+f 1
xdotool key x
ended exit 0

# The close box.
ready close
xdotool key alt+F4
ended close 0

# Without the security file the window refuses: the report says why, only Cancel
# shows, and Enter presses nothing.
find "$drive" -maxdepth 1 -type f -iname invcrc.dat -delete
start refused
active refused
has refused "^control\|[0-9]+\|Edit\|The Security file is not on the computer\\\\r\\\\nThe Invoice file did not pass the security check\.\\\\r\\\\nPlease have the vendor re-transmit the invoice data\.\|"
grep -qE "^control\|1\|Button\|OK\|.*visible" "$work/read" && fail "refused: OK shows"
import -window root "$shots/upload-refused.png"
xdotool key Return
read_window "$main" >/dev/null
has refused "^window\|$main\|"
xdotool key Escape
ended refused 0

# OK starts the run: the security file is used up, the report and the buttons
# go, and Connect To opens over the window with the servers of the registry.
servers='HKLM\Software\Tolvane\Kavro\Servers'
timeout 60 "$wine" reg delete "$servers" /f >/dev/null 2>&1 || true
for entry in "127.0.0.1,9200" "127.0.0.2,9300"; do timeout 60 "$wine" reg add "$servers" /v "$entry" /d "" /f >/dev/null; done
timeout 120 "$wine" "$krtcrc" >/dev/null 2>"$work/krtcrc.err" || fail "krtcrc.exe again: $(cat "$work/krtcrc.err")"
ready ok
xdotool key Return
find_window "Connect To"
read_window "Connect To" >/dev/null
has ok "^combo\|[0-9]+\|2\|0$"
import -window root "$shots/upload-connect.png"
read_window "$main" >/dev/null
grep -qE "^control\|(1|2)\|Button\|.*visible" "$work/read" && fail "ok: a button still shows during the run"
[ -z "$(find "$drive" -maxdepth 1 -iname invcrc.dat)" ] || fail "ok: the security file was not used up"
# Cancelled, the run has no server: the port check says so, and the program
# then ends by FILE, E&XIT.
xdotool key Escape
box ok-cancelled "No server was chosen: its port is empty\. Nothing was sent\."
menu ok-exit alt+f 1
xdotool key x
ended ok 0

# Where no help file stands beside the program, Help Topics says where it was
# looked for.
mkdir "$work/nohelp"
cp "$upload" "$work/nohelp/"
upload_with_help=$upload
upload="$work/nohelp/$(basename "$upload")"
start nohelp
active nohelp
menu nohelp alt+h 1
xdotool key Down Return
box nohelp "The help file \"pendix\.hlp\" was not found\. It was looked for in:"
xdotool key Escape
ended nohelp 0
upload=$upload_with_help

clear_drive
finish "the upload utility's window took every key"
