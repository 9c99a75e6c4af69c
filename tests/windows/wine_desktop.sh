# Sourced by the tests that drive Win32 windows under Wine in a real window
# system: a scratch folder, its own Xvfb on a free display and openbox, a Wine
# prefix of its own, and the helpers that start the program under test, press
# keys and read its windows from outside. The caller sets wine, tryout (the
# program), reader (tolvane-window-reader), shots and WINEPREFIX.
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
# until_has NAME CAPTION PATTERN: reads the window until a line matches (what
# comes later, as an address from a look-up).
until_has() {
  for _ in $(seq 200); do
    read_window "$2" >/dev/null
    grep -qE "$3" "$work/read" && return 0
  done
  has "$1" "$3"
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
