# Sourced by the tests that drive Win32 windows under Wine in a real window
# system: a scratch folder, its own Xvfb on a free display and openbox, a Wine
# prefix of its own, and the helpers that start the program under test, press
# keys and read its windows from outside. The caller sets wine, tryout (the
# program), reader (tolvane-window-reader), shots and WINEPREFIX; tryout_timeout
# (seconds, 120 unless set) bounds each run of the tryout.
#   source wine_desktop.sh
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
"${BASH_SOURCE[0]%/*}/../../scripts/wine-prefix" "$wine" "$WINEPREFIX"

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
# peer NAME COMMAND...: a Linux program from the Linux build that serves on a
# free loopback port (tolvane-standin --port 0), ended with the test; it is
# waited for until it says where it listens, and its port is in `port`.
peer() {
  local name=$1; shift
  "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
  timeout 60 bash -c "until grep -q 'listening on .* port [0-9]' '$work/$name.log'; do sleep 0.05; done" ||
    { echo "FAIL: $name did not start: $(cat "$work/$name.log")" >&2; exit 1; }
  port=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$work/$name.log" | head -n1)
}
# start NAME ARGS...: starts the tryout.
start() {
  local name=$1; shift
  timeout "${tryout_timeout:-120}" "$wine" "$tryout" "$@" >"$work/$name.out" 2>"$work/$name.err" &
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
  timeout 60 "$wine" "$reader" "$@" | tr -d '\r' >"$work/read" || { echo "FAIL: cannot read \"$1\"" >&2; return 1; }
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
# until_has NAME CAPTION PATTERN: reads the window until a line matches (what
# comes later, as an address from a look-up).
until_has() {
  for _ in $(seq 200); do
    read_window "$2" >/dev/null
    grep -qE "$3" "$work/read" && return 0
  done
  has "$1" "$3"
}

# resized CAPTION WIDTH HEIGHT: sizes the window to WIDTH x HEIGHT and waits
# until its inside has changed from what it was; the new inside in `width` and
# `height`.
resized() {
  read_window "$1" >/dev/null
  local was
  was=$(sed -n "s/^window|$1|//p" "$work/read")
  xdotool windowsize --sync "$window" "$2" "$3"
  for _ in $(seq 200); do
    read_window "$1" >/dev/null
    grep -q "^window|$1|$was$" "$work/read" || break
  done
  IFS=, read -r width height <<<"$(sed -n "s/^window|$1|//p" "$work/read")"
}
# help_at NAME TOPIC-TITLE CAPTION [FOCUS-ID]: the help window is open at that
# topic (its title shown and picked in the list); Escape closes it back to the
# window CAPTION, the focus on FOCUS-ID when given.
help_at() {
  local row
  find_window "Help - $2"
  read_window "Help - $2" >/dev/null
  has "$1" "^control\|[0-9]+\|Static\|$2\|"
  row=$(sed -n "s/^entry|[0-9]*|\([0-9]*\)|$2$/\1/p" "$work/read")
  has "$1" "^list\|[0-9]+\|[0-9]+\|$row$"
  xdotool key Escape
  find_window "$3"
  read_window "$3" ${4:+"$4"} >/dev/null
}
# sign_on ACCESS VERIFY [SHOT]: the codes typed into the sign-on window, and
# Enter (the screen taken into SHOT before it).
sign_on() {
  find_window "TOLVANE Sign-on"
  xdotool type --delay 20 "$1"
  xdotool key Tab
  xdotool type --delay 20 "$2"
  [ -z "${3:-}" ] || import -window root "$3"
  xdotool key Return
}

# finish MESSAGE: the test's end, failed when any check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
  fi
  echo "$1"
}
