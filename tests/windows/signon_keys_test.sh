#!/usr/bin/env bash
# The Win32 sign-on windows under Wine in a real window system, signing on to
# the Linux tolvane-standin on 127.0.0.1 through the connect sequence: its own
# Xvfb on a free display and openbox, keys pressed through the X server by
# xdotool, every control read from outside by tolvane-window-reader, and what
# the stand-in answered read from the tryout's output. Screenshots go to SHOTS.
#   signon_keys_test.sh WINE TRYOUT READER LINUX_BIN SHOTS PREFIX
# Wine runs in a prefix of its own (PREFIX, made when missing).
set -Eeuo pipefail
wine=$1 tryout=$2 reader=$3 shots=$5
export WINEPREFIX=$6 WINEDEBUG=-all
source "$(dirname "$0")/linux_peers.sh" "$4" tolvane-standin
mkdir -p "$shots"
end_all() {
  timeout 30 wineserver -k 2>/dev/null || true
  cleanup
}
trap end_all EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# The stand-in, with users for each way a sign-on goes.
cat >"$work/users.ini" <<'INI'
[server]
name = TOLVANE TEST
volume = TST
uci = TUC
[intro]
line = Welcome to the Tolvane test server.
line = Authorised users only.
[message]
line = You last signed on yesterday.
[user PHARMACIST,ONE]
access = PHARM1
verify = PHARM1PASS!
[user NEWHIRE,PAT]
access = NEW1
verify = CHANGEME1
must_change = yes
[user LOCKED,LEE]
access = LOCK1
verify = LOCK1PASS!
refused = yes
refused_text = This account is locked.
INI
mkdir -p "$work/root/C"
start standin env TOLVANE_ROOT="$work/root" "$4/tolvane-standin" --port 0 --scenario "$work/users.ini" \
  --database "$work/standin.db"
await "tolvane-standin listening on" standin; port=${line##* }
drain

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

timeout 30 wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
  rm -rf "$WINEPREFIX"
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# wait_window CAPTION: the X window shown with that caption.
wait_window() {
  local found="" deadline=$((SECONDS + 60))
  while [ -z "$found" ] && [ "$SECONDS" -lt "$deadline" ]; do
    found=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
  done
  [ -n "$found" ] || { echo "FAIL: no window \"$1\"" >&2; return 1; }
  echo "$found"
}
# find_window CAPTION: that window, made the active one, and read.
find_window() {
  window=$(wait_window "$1")
  xdotool windowactivate --sync "$window"
  read_window "$1" >/dev/null
}
# read_window CAPTION [FOCUS-ID]: the controls, once FOCUS-ID has the focus.
read_window() {
  timeout 60 "$wine" "$reader" "$@" | tr -d '\r' >"$work/read"
  cat "$work/read" >>"$work/every-read"
  cat "$work/read"
}
has() { grep -qE "$2" "$work/read" || fail "$1: no line matching $2 in: $(cat "$work/read")"; }
hasnt() { ! grep -qE "$2" "$work/read" || fail "$1: a line matching $2 in: $(cat "$work/read")"; }
# until_has NAME CAPTION PATTERN: reads the window until a line matches.
until_has() {
  for _ in $(seq 200); do
    read_window "$2" >/dev/null
    grep -qE "$3" "$work/read" && return 0
  done
  has "$1" "$3"
}
# box NAME TEXT-PATTERN: the message box that says it, answered with Enter.
box() {
  find_window "$box_title"
  has "$1" "^control\|[0-9]+\|Static\|$2\|"
}
box_title=tolvane-signon-tryout
signon="TOLVANE Sign-on"

# signon_open NAME: starts the tryout against the stand-in and waits for the
# sign-on window with its introduction.
signon_open() {
  tryout_name=$1
  timeout 300 "$wine" "$tryout" 127.0.0.1 "$port" >"$work/$1.out" 2>"$work/$1.err" &
  tryout_pid=$!
  find_window "$signon"
  until_has "$1" "$signon" "^control\|[0-9]+\|Edit\|Welcome to the Tolvane test server\."
  # The parts' ids, from the window itself.
  access=$(sed -n 's/^control|\([0-9]*\)|Edit||.*password.*/\1/p' "$work/read" | sed -n 1p)
  verify=$(sed -n 's/^control|\([0-9]*\)|Edit||.*password.*/\1/p' "$work/read" | sed -n 2p)
  intro=$(sed -n 's/^control|\([0-9]*\)|Edit|Welcome.*/\1/p' "$work/read")
}
# ended NAME PATTERN: the tryout ended and said so.
ended() {
  wait "$tryout_pid" || fail "$1: the tryout failed: $(cat "$work/$1.err")"
  grep -qE "$2" <(tr -d '\r' <"$work/$1.out") || fail "$1: ended with '$(cat "$work/$1.out")', not $2"
}
# type_codes ACCESS VERIFY: typed into the fields (an empty ACCESS types none), Tab
# between them.
type_codes() {
  [ -z "$1" ] || xdotool type --delay 20 "$1"
  xdotool key Tab
  read_window "$signon" "$verify" >/dev/null
  xdotool type --delay 20 "$2"
}

# The window as it opens: the introduction from the server in a read-only text
# named by a hidden label, the status strip, the code fields shown as "*" and
# named by their labels, OK the default button, the focus in the access code.
signon_open wrong-then-right
has signon "^window\|$signon\|"
has signon "^control\|[0-9]+\|Static\|Introduction\|.*\|$"
has signon "^control\|$intro\|Edit\|Welcome to the Tolvane test server\.\\\\r\\\\nAuthorised users only\.\|.*visible tabstop group readonly$"
for value in "Server:" "TOLVANE TEST" "Volume:" TST "UCI:" TUC "Port:" "$port"; do
  has signon "^control\|[0-9]+\|Static\|$value\|.*visible"
done
has signon "^control\|$((access - 1))\|Static\|Access Code:\|"
has signon "^control\|$access\|Edit\|\|.*visible tabstop group password focus$"
has signon "^control\|$((verify - 1))\|Static\|Verify Code:\|"
has signon "^control\|$verify\|Edit\|\|.*visible tabstop group password$"
has signon "^control\|1\|Button\|&OK\|.*visible tabstop group default$"
has signon "^control\|2\|Button\|&Cancel\|.*visible tabstop group$"
import -window root "$shots/signon.png"

# Tab goes access code, verify code, OK, Cancel, the introduction and round.
for focus in "$verify" 1 2 "$intro" "$access"; do
  xdotool key Tab
  read_window "$signon" "$focus" >/dev/null
  has tab "^control\|$focus\|.*focus$"
done
# Typed letters show as "*" and are upper case by the code page's rule: the
# small y with diaeresis becomes its capital, which the system's own upper
# case of the edit control would not give.
xdotool type --delay 20 "pharm1"
xdotool key ydiaeresis
read_window "$signon" "$access" >/dev/null
has upper "^control\|$access\|Edit\|PHARM1Ÿ\|.*password focus$"
import -window root "$shots/signon-typed.png"
# A wrong pair: the server's text in a warning box; both fields empty after,
# the focus back in the access code, the window still open.
xdotool key BackSpace
type_codes "" "wrongpass1"
xdotool key Return
box wrong "Not a valid ACCESS CODE/VERIFY CODE pair\.?"
import -window root "$shots/signon-wrong-pair.png"
xdotool key Return
read_window "$signon" "$access" >/dev/null
has wrong "^control\|$access\|Edit\|\|.*focus$"
has wrong "^control\|$verify\|Edit\|\|"
# The right pair, and Enter as OK: the sign-on message, then signed on.
type_codes "pharm1" "pharm1pass!"
xdotool key Return
find_window "Signon Message"
has message "^control\|[0-9]+\|Edit\|You last signed on yesterday\.\|"
xdotool key Return
ended wrong-then-right "^signed on$"
