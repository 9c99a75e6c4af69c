#!/usr/bin/env bash
# The Win32 windows under Wine in a real window system: its own Xvfb on a free
# display and openbox, keys pressed through the X server by xdotool, and every
# control read from outside by tolvane-window-reader. Screenshots go to SHOTS.
#   windows_keys_test.sh WINE TRYOUT READER SHOTS PREFIX
# Wine runs in a prefix of its own (PREFIX, made when missing): a prefix whose
# desktop another, headless, test started first would show no windows.
set -Eeuo pipefail
wine=$1 tryout=$2 reader=$3 shots=$4
export WINEPREFIX=$5 WINEDEBUG=-all
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
  timeout 30 wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# A display number of its own: Xvfb names the free one it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
timeout 30 bash -c "until [ -s '$work/display' ]; do sleep 0.05; done"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
timeout 30 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done'

# A server left from an earlier run knows another display.
timeout 30 wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
  rm -rf "$WINEPREFIX"
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# wait_window CAPTION: the X window shown with that caption. A window that Wine
# drops while xdotool looks through the windows fails that look; it looks again.
wait_window() {
  local found="" deadline=$((SECONDS + 60))
  while [ -z "$found" ] && [ "$SECONDS" -lt "$deadline" ]; do
    found=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
  done
  [ -n "$found" ] || { echo "FAIL: no window \"$1\"" >&2; return 1; }
  echo "$found"
}
# start NAME ARGS...: starts the tryout.
start() {
  local name=$1; shift
  timeout 120 "$wine" "$tryout" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  tryout_pid=$!
}
# find_window CAPTION: the window shown with that caption, made the active one.
find_window() {
  window=$(wait_window "$1")
  xdotool windowactivate --sync "$window"
}
# open NAME CAPTION ARGS...: starts the tryout, waits for its window and makes it
# the active one.
open() {
  local name=$1 caption=$2; shift 2
  start "$name" "$@"
  window=$(wait_window "$caption")
  xdotool windowactivate --sync "$window"
  read_window "$caption" >/dev/null
}
# read_window CAPTION [FOCUS-ID]: the controls, once FOCUS-ID has the focus.
read_window() {
  timeout 60 "$wine" "$reader" "$@" | tr -d '\r' >"$work/read"
  cat "$work/read" >>"$work/every-read"
  cat "$work/read"
}
# closed NAME RESULT: the tryout ended with that result.
closed() {
  wait "$tryout_pid" || fail "$1: the tryout failed: $(cat "$work/$1.err")"
  grep -qx "closed $2" <(tr -d '\r' <"$work/$1.out") || fail "$1: closed with '$(cat "$work/$1.out")', not $2"
}
has() { grep -qE "$2" "$work/read" || fail "$1: no line matching $2 in: $(cat "$work/read")"; }
# tab_round NAME CAPTION ID...: each Tab moves the focus to the next ID.
tab_round() {
  local name=$1 caption=$2 focus; shift 2
  for focus in "$@"; do
    xdotool key Tab
    read_window "$caption" "$focus" >/dev/null
    has "$name" "^control\|$focus\|.*focus$"
  done
}

# The about box: its texts from the program file, OK the default with the focus;
# Enter closes it with OK, Escape and the close box with Cancel.
open about-enter "About tolvane-forms-tryout" about
has about "^window\|About tolvane-forms-tryout\|353,236$"
has about "^control\|1\|Button\|OK\|139,204,75,25\|visible tabstop group default focus$"
has about "^control\|[0-9]+\|Static\|CRC: [0-9A-F]{8}\|"
has about "^control\|[0-9]+\|Static\|Version: [0-9.]+\|"
has about "^control\|[0-9]+\|Static\|Developed by the Tolvane development team\|13,[0-9]+,327,"
import -window root "$shots/about.png"
xdotool key Return
closed about-enter 1
open about-escape "About tolvane-forms-tryout" about
xdotool key Escape
closed about-escape 2

# The message window: the lines in a read-only text named by a hidden label,
# the focus on Close; Tab goes to the text and back; Enter closes.
open message-tab "Signon Message" message "First line of the message" "Second line"
has message "^control\|[0-9]+\|Static\|Signon Message\|4,4,419,224\|$"
has message "^control\|101\|Edit\|First line of the message\\\\r\\\\nSecond line\|4,4,419,224\|visible tabstop group readonly$"
has message "^control\|1\|Button\|&Close\|176,240,75,25\|visible tabstop group default focus$"
import -window root "$shots/message.png"
xdotool key Tab
read_window "Signon Message" 101 >/dev/null
has message-tab "^control\|101\|Edit\|.*focus$"
xdotool key Tab
read_window "Signon Message" 1 >/dev/null
# Enter in the text is the window's, not a new line.
xdotool key Tab
read_window "Signon Message" 101 >/dev/null
xdotool key Return
closed message-tab 1

# Its access key, and Escape.
open message-key "Signon Message" message "One line"
xdotool key alt+c
closed message-key 1
open message-escape "Signon Message" message "One line"
xdotool key Escape
closed message-escape 2

# Made larger, the text fills the window and Close stays centred under it.
open message-resize "Signon Message" message "One line"
xdotool windowsize --sync "$window" 640 420
for _ in $(seq 200); do
  read_window "Signon Message" >/dev/null
  grep -q "^window|Signon Message|427,273$" "$work/read" || break
done
inside=$(sed -n 's/^window|Signon Message|\([0-9]*\),\([0-9]*\)$/\1 \2/p' "$work/read")
read -r width height <<<"$inside"
[ "$width" -gt 427 ] || fail "message-resize: the window kept its size"
has message-resize "^control\|1\|Button\|&Close\|$(((width - 75) / 2)),$((height - 41 + 8)),75,25\|"
has message-resize "^control\|101\|Edit\|One line\|4,4,$((width - 8)),$((height - 41 - 8))\|"
import -window root "$shots/message-larger.png"
xdotool key Return
closed message-resize 1

# The division choice: the entries sorted, none marked, the focus in the list
# that its label names; OK the default, Cancel answers Escape.
lines=(3 "1^PHARMACY^512" "2^CLINIC^613" "3^ANNEX (OLD)^714")
open division-none "Select Division" division "${lines[@]}"
has division "^window\|Select Division\|"
has division "^list\|101\|3\|-1$"
for row in "0|ANNEX \(OLD\) \(714\)" "1|CLINIC \(613\)" "2|PHARMACY \(512\)"; do has division "^entry\|101\|$row$"; done
has division "^control\|100\|Static\|Must Select Division To Continue Signon!\|"
has division "^control\|101\|ListBox\|\|16,32,273,89\|visible tabstop group focus$"
has division "^control\|1\|Button\|&OK\|16,132,81,27\|visible tabstop group default$"
has division "^control\|2\|Button\|&Cancel\|112,132,81,27\|visible tabstop group$"
has division "^control\|[0-9]+\|Button\|&Help\|208,132,81,27\|visible tabstop group$"
import -window root "$shots/division.png"
# Enter with none marked: the box says so and the window stays.
xdotool key Return
box=$(wait_window "tolvane-forms-tryout")
xdotool windowactivate --sync "$box"
read_window "tolvane-forms-tryout" >/dev/null
has division-none "^control\|[0-9]+\|Static\|A Division was not selected!\|"
import -window root "$shots/division-none-chosen.png"
xdotool key Return
read_window "Select Division" 101 >/dev/null
# The first key marks the first entry, the next moves on; Enter chooses.
xdotool key Down
read_window "Select Division" 101 >/dev/null
has division-none "^list\|101\|3\|0$"
xdotool key Down Return
closed division-none 1
grep -qx "chosen 613" <(tr -d '\r' <"$work/division-none.out") || fail "division-none: $(cat "$work/division-none.out")"

# End marks the last entry.
open division-end "Select Division" division "${lines[@]}"
xdotool key End Return
closed division-end 1
grep -qx "chosen 512" <(tr -d '\r' <"$work/division-end.out") || fail "division-end: $(cat "$work/division-end.out")"

# Tab goes list, OK, Cancel, Help and round; Escape cancels and chooses nothing.
open division-tab "Select Division" division "${lines[@]}"
help_id=$(sed -n 's/^control|\([0-9]*\)|Button|&Help|.*/\1/p' "$work/read")
tab_round division-tab "Select Division" 1 2 "$help_id" 101
xdotool key Escape
closed division-tab 2
grep -q chosen "$work/division-tab.out" && fail "division-tab: chose on Escape"

# Help by its access key, then Cancel by its own.
open division-help "Select Division" division "${lines[@]}"
xdotool key alt+h
box=$(wait_window "tolvane-forms-tryout")
xdotool windowactivate --sync "$box"
read_window "tolvane-forms-tryout" >/dev/null
has division-help "^control\|[0-9]+\|Static\|Select a division from the list and click OK\.  A division must be selected"
xdotool key Return
read_window "Select Division" "$help_id" >/dev/null
xdotool key alt+c
closed division-help 2

# The window manager's close (the close box) cancels as Escape does.
open division-close "Select Division" division "${lines[@]}"
xdotool key alt+F4
closed division-close 2
grep -q chosen "$work/division-close.out" && fail "division-close: chose on close"

# A count beyond the lines behind it: the general error box, titled with the
# application's title; the list stays empty and the window can only cancel.
# The box comes while the window is being made, before it shows.
start division-short division 3 "1^PHARMACY^512"
find_window "DRUG ACCOUNTABILITY UPLOAD"
read_window "DRUG ACCOUNTABILITY UPLOAD" >/dev/null
has division-short "^control\|[0-9]+\|Static\|List index out of bounds \(2\)\|"
import -window root "$shots/division-error.png"
xdotool key Return
find_window "Select Division"
read_window "Select Division" 101 >/dev/null
has division-short "^list\|101\|0\|-1$"
xdotool key Return
find_window "tolvane-forms-tryout"
xdotool key Return
read_window "Select Division" 101 >/dev/null
xdotool key Escape
closed division-short 2

# A double click on an entry chooses it.
open division-click "Select Division" division "${lines[@]}"
xdotool mousemove --window "$window" 40 $((32 + 16 + 8)) click --repeat 2 --delay 80 1
closed division-click 1
grep -qx "chosen 613" <(tr -d '\r' <"$work/division-click.out") || fail "division-click: $(cat "$work/division-click.out")"

# The server choice: the servers as the registry lists them, the first chosen
# with its address and port in the status line, the focus in the list.
servers='HKLM\Software\Tolvane\Kavro\Servers'
set_servers() {
  timeout 60 "$wine" reg delete "$servers" /f >/dev/null 2>&1 || true
  local entry
  for entry in "$@"; do timeout 60 "$wine" reg add "$servers" /v "$entry" /d "" /f >/dev/null; done
}
# until_has NAME CAPTION PATTERN: reads the window until a line matches (the
# address comes from a look-up that answers later).
until_has() {
  for _ in $(seq 200); do
    read_window "$2" >/dev/null
    grep -qE "$3" "$work/read" && return 0
  done
  has "$1" "$3"
}
# The status line's value panels: the address, then the port.
address="^control\|[0-9]+\|Static\|%s\|68,141,114,16\|"
port="^control\|[0-9]+\|Static\|%s\|222,141,55,16\|"
set_servers "127.0.0.1,9200" "127.0.0.2,9300,a note"
open connect-down "Connect To" connect
read_window "Connect To" 105 >/dev/null
has connect "^window\|Connect To\|304,161$"
has connect "^combo\|105\|2\|0$"
for row in "0|127\.0\.0\.1" "1|127\.0\.0\.2"; do has connect "^entry\|105\|$row$"; done
has connect "^control\|[0-9]+\|Static\|Server\|"
has connect "^control\|105\|ComboBox\|127\.0\.0\.1\|8,16,281,[0-9]+\|visible tabstop group focus$"
has connect "^control\|[0-9]+\|Static\|Address:\|3,140,61,18\|"
has connect "^control\|[0-9]+\|Static\|Port:\|"
has connect "$(printf "$address" '127\.0\.0\.1')"
has connect "$(printf "$port" 9200)"
has connect "^control\|1\|Button\|&OK\|5,104,89,25\|visible tabstop group default$"
has connect "^control\|2\|Button\|&Cancel\|109,104,89,25\|visible tabstop group$"
has connect "^control\|[0-9]+\|Button\|&Help\|208,104,89,25\|visible tabstop group$"
import -window root "$shots/connect.png"
# Down picks the next server: its address and port show; Enter takes it.
xdotool key Down
until_has connect-down "Connect To" "$(printf "$address" '127\.0\.0\.2')"
has connect-down "^combo\|105\|2\|1$"
has connect-down "$(printf "$port" 9300)"
import -window root "$shots/connect-next.png"
xdotool key Return
closed connect-down 1
grep -qx "server 127.0.0.2" <(tr -d '\r' <"$work/connect-down.out") || fail "connect-down: $(cat "$work/connect-down.out")"
grep -qx "port 9300" <(tr -d '\r' <"$work/connect-down.out") || fail "connect-down: $(cat "$work/connect-down.out")"

# Dropped open by Alt+Down, the list takes Down and Enter itself: Enter picks
# the entry and shuts the list; the next Enter takes the server.
open connect-drop "Connect To" connect
xdotool key alt+Down Down Return
until_has connect-drop "Connect To" "$(printf "$address" '127\.0\.0\.2')"
has connect-drop "$(printf "$port" 9300)"
[ -s "$work/connect-drop.out" ] && fail "connect-drop: the window closed with the list"
xdotool key Return
closed connect-drop 1
grep -qx "server 127.0.0.2" <(tr -d '\r' <"$work/connect-drop.out") || fail "connect-drop: $(cat "$work/connect-drop.out")"

# The window manager's close (the close box) cancels as Escape does.
open connect-close "Connect To" connect
xdotool key alt+F4
closed connect-close 2
grep -q server "$work/connect-close.out" && fail "connect-close: took a server on close"

# Tab goes list, OK, Cancel, Help and round; Escape cancels and takes nothing.
open connect-tab "Connect To" connect
help_id=$(sed -n 's/^control|\([0-9]*\)|Button|&Help|.*/\1/p' "$work/read")
tab_round connect-tab "Connect To" 1 2 "$help_id" 105
xdotool key Escape
closed connect-tab 2
grep -q server "$work/connect-tab.out" && fail "connect-tab: took a server on Escape"

# F1 and Help say that there is no help; the window stays until Cancel.
open connect-help "Connect To" connect
for key in F1 alt+h; do
  xdotool key "$key"
  box=$(wait_window "DRUG ACCOUNTABILITY UPLOAD")
  xdotool windowactivate --sync "$box"
  read_window "DRUG ACCOUNTABILITY UPLOAD" >/dev/null
  has "connect-help $key" "^control\|[0-9]+\|Static\|There is no help on this workstation for the Connect To window\.\|"
  [ "$key" = F1 ] && import -window root "$shots/connect-help.png"
  xdotool key Return
  find_window "Connect To"
done
xdotool key alt+c
closed connect-help 2

# A single server is taken without a window.
set_servers "127.0.0.1,9200"
start connect-one connect
closed connect-one 1
grep -qx "server 127.0.0.1" <(tr -d '\r' <"$work/connect-one.out") || fail "connect-one: $(cat "$work/connect-one.out")"

# No control leaves upper case to the system (its upper case leaves the 8-bit range).
grep -q " uppercase" "$work/every-read" && fail "a control has the system's upper case"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "the Win32 windows took every key"
