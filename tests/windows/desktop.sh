# Sourced by the tests that drive Windows programs' windows under Wine: a
# display of its own (Xvfb on the free number it takes) with openbox, the Wine
# prefix made when missing, and the helpers that find windows and read their
# controls from outside. The caller sets `work` (a scratch folder), `pids` (the
# programs to end), `wine`, `reader` (tolvane-window-reader) and WINEPREFIX.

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
# read_window CAPTION [FOCUS-ID]: the controls, once FOCUS-ID has the focus.
read_window() {
  timeout 60 "$wine" "$reader" "$@" | tr -d '\r' >"$work/read" || { echo "FAIL: cannot read \"$1\"" >&2; return 1; }
  cat "$work/read" >>"$work/every-read"
  cat "$work/read"
}
has() { grep -qE "$2" "$work/read" || fail "$1: no line matching $2 in: $(cat "$work/read")"; }
# until_has NAME CAPTION PATTERN: reads the window until a line matches (for
# what comes later than the event waited for: a look-up's answer, a key typed).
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
