# Sourced by the tests of the Win32 windows under Wine in a real window system:
# its own Xvfb on a free display and openbox, Wine in the prefix WINEPREFIX
# (made when missing), and the helpers that find windows, read their controls
# from outside with tolvane-window-reader and count failures.
#   wine=WINE reader=READER; export WINEPREFIX=PREFIX; source wine_desktop.sh
# A prefix of its own: one whose desktop another, headless, test started first
# would show no windows.
export WINEDEBUG=-all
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
# find_window CAPTION: the window shown with that caption, made the active one.
find_window() {
  window=$(wait_window "$1")
  xdotool windowactivate --sync "$window"
}
# read_window CAPTION [FOCUS-ID]: the controls, once FOCUS-ID has the focus.
read_window() {
  timeout 60 "$wine" "$reader" "$@" | tr -d '\r' >"$work/read"
  cat "$work/read" >>"$work/every-read"
  cat "$work/read"
}
has() { grep -qE "$2" "$work/read" || fail "$1: no line matching $2 in: $(cat "$work/read")"; }
# until_has NAME CAPTION PATTERN: reads the window until a line matches (what
# the program shows later, or a window that is still being made).
until_has() {
  for _ in $(seq 200); do
    read_window "$2" >/dev/null 2>&1 || true
    grep -qE "$3" "$work/read" && return 0
  done
  has "$1" "$3"
}
# tab_round NAME CAPTION ID...: each Tab moves the focus to the next ID.
tab_round() {
  local name=$1 caption=$2 focus; shift 2
  for focus in "$@"; do
    xdotool key Tab
    read_window "$caption" "$focus" >/dev/null
    has "$name" "^control\|$focus\|.*focus$"
  done
}
# finish MESSAGE: the test's end, failed when anything failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
  fi
  echo "$1"
}
