#!/usr/bin/env bash
# The Win32 sign-on windows under Wine in a real window system, signing on to
# the Linux tolvane-standin on 127.0.0.1 through the connect sequence: its own
# Xvfb on a free display and openbox, keys pressed through the X server by
# xdotool, every control read from outside by tolvane-window-reader, and what
# the stand-in answered read from the tryout's output. Screenshots go to SHOTS.
#   signon_keys_test.sh WINE TRYOUT READER LINUX_BIN SHOTS PREFIX
# Wine runs in a prefix of its own (PREFIX, made when missing).
set -Eeuo pipefail
wine=$1 tryout=$2 reader=$3 linux_bin=$4 shots=$5
export WINEPREFIX=$6 WINEDEBUG=-all
[ -x "$linux_bin/tolvane-standin" ] || { echo "no $linux_bin/tolvane-standin: build the Linux side first (scripts/test)" >&2; exit 1; }
tryout_timeout=300
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"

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
peer standin env TOLVANE_ROOT="$work/root" "$linux_bin/tolvane-standin" --port 0 --scenario "$work/users.ini" \
  --database "$work/standin.db"

# The small y with diaeresis on a key of its own (the one beside the left
# Shift), before Wine reads the keyboard: xdotool otherwise maps it to a spare
# key for each press and takes it back, which Wine may not see in time.
xkbcomp -xkb "$DISPLAY" "$work/keys.xkb" 2>/dev/null
sed -i '/key <LSGT> {/,/};/ s/\[ *less, *greater,/[ ydiaeresis, Ydiaeresis,/' "$work/keys.xkb"
grep -q "ydiaeresis, Ydiaeresis" "$work/keys.xkb" || { echo "no key for ydiaeresis in: $work/keys.xkb" >&2; exit 1; }
xkbcomp "$work/keys.xkb" "$DISPLAY" 2>/dev/null

# find_window CAPTION: that window, made the active one, and read.
find_window() {
  window=$(wait_window "$1")
  xdotool windowactivate --sync "$window"
  read_window "$1" >/dev/null
}
# box NAME TEXT-PATTERN: the message box (titled box_title) that says it.
box() {
  find_window "$box_title"
  has "$1" "^control\|[0-9]+\|Static\|$2\|"
}
# intro_colour: the colour of the introduction's text box near its lower
# right corner, clear of the text and the scroll bar, as the screen shows it.
intro_colour() {
  local x y place
  x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
  place=$(sed -n "s/^control|$intro|Edit|.*|\([0-9]*,[0-9]*,[0-9]*,[0-9]*\)|.*/\1/p" "$work/read")
  IFS=, read -r left top width height <<<"$place"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -format "%[pixel:p{$((x + left + width - 30)),$((y + top + height - 8))}]" info:
}
box_title=tolvane-signon-tryout
signon="TOLVANE Sign-on"
# What an earlier run stored is not this run's.
signon_key='HKLM\Software\Tolvane\Signon'
timeout 60 "$wine" reg delete "$signon_key" /f >/dev/null 2>&1 || true

# signon_open NAME: starts the tryout against the stand-in and waits for the
# sign-on window with its introduction.
signon_open() {
  start "$1" 127.0.0.1 "$port"
  find_window "$signon"
  until_has "$1" "$signon" "^control\|[0-9]+\|Edit\|Welcome to the Tolvane test server\."
  part_ids
}
# part_ids: the sign-on window's code fields and introduction, by their ids as
# the window last read shows them.
part_ids() {
  access=$(sed -n 's/^control|\([0-9]*\)|Edit|[^|]*|.*password.*/\1/p' "$work/read" | sed -n 1p)
  verify=$(sed -n 's/^control|\([0-9]*\)|Edit|[^|]*|.*password.*/\1/p' "$work/read" | sed -n 2p)
  intro=$(sed -n 's/^control|\([0-9]*\)|Edit|.*readonly$/\1/p' "$work/read")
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
normal_w=$(sed -n "s/^window|$signon|\([0-9]*\),.*/\1/p" "$work/read")
normal_h=$(sed -n "s/^window|$signon|[0-9]*,\([0-9]*\)$/\1/p" "$work/read")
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
# What a screen reader hears: each control named (the code fields by their
# labels, the introduction by its hidden one), the code fields protected text,
# the introduction plain read-only text.
has accessible "^accessible\|$intro\|Introduction\|text\|readonly$"
has accessible "^accessible\|$access\|Access Code:\|text\|protected focused$"
has accessible "^accessible\|$verify\|Verify Code:\|text\|protected$"
has accessible "^accessible\|1\|OK\|"
has accessible "^accessible\|2\|Cancel\|"
has accessible "^accessible\|[0-9]+\|Tolvane sign-on\|"
grep -E "^accessible\|[0-9]+\|(\||none)" "$work/read" && fail "accessible: a control has no name"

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
until_has upper "$signon" "^control\|$access\|Edit\|PHARM1Ÿ\|.*password focus$"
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

# Shift+F10 opens the window's system menu with the form's item last; its
# access key runs it and the preferences open; Escape leaves them. F1 opens
# the program's help at the window's topic; Escape cancels the sign-on.
signon_open menu
[ "$(intro_colour)" = "srgb(255,251,240)" ] || fail "menu: the introduction is $(intro_colour), not cream"
xdotool key shift+F10
# The menu holds the keyboard while it is open; the window waits.
xdotool key p
find_window "Sign-on Properties"
import -window root "$shots/signon-preferences.png"
# The tryout's stand-in for the preferences window (where the build has none)
# turns the introduction white as it opens, as choosing White there would.
standin_preferences=$(grep -c "^control|.*The sign-on preferences were opened" "$work/read" || true)
xdotool key Escape
find_window "$signon"
if [ "$standin_preferences" = 1 ]; then
  [ "$(intro_colour)" = "srgb(255,255,255)" ] || fail "menu: the introduction is $(intro_colour), not white"
fi
xdotool key F1
find_window "Help - $signon"
import -window root "$shots/signon-help.png"
help_at help "$signon" "$signon" "$access"
xdotool key Escape
ended menu "^not signed on"

# Sign-on refused: the server's text in a plain box, and the window closes.
# The tryout runs from a folder without the help file: F1 says where it was
# looked for.
mkdir "$work/nohelp"
cp "$tryout" "$work/nohelp/"
tryout_with_help=$tryout tryout="$work/nohelp/${tryout##*/}"
signon_open refused
xdotool key F1
box_title="DRUG ACCOUNTABILITY UPLOAD" box nohelp "The help file \"pendix\.hlp\" was not found\. It was looked for in:\\\\n.*nohelp.*"
xdotool key Return
read_window "$signon" "$access" >/dev/null
type_codes "lock1" "lock1pass!"
xdotool key alt+o
box refused "This account is locked\."
xdotool key Return
ended refused "^not signed on"
tryout=$tryout_with_help

# The verify code to be changed now: the warning, then the change window with
# the current code filled in and locked, the focus in the new code, no default
# button until all three hold text; codes keep the case they were typed in.
signon_open change
type_codes "new1" "changeme1"
xdotool key Return
box change "You must change your VERIFY CODE at this time\."
xdotool key Return
vc="Change TOLVANE Verify Code"
find_window "$vc"
old=$(sed -n 's/^control|\([0-9]*\)|Edit|CHANGEME1|.*/\1/p' "$work/read")
[ -n "$old" ] || fail "change: no locked current code in: $(cat "$work/read")"
new=$((old + 2)) confirm=$((old + 4))
read_window "$vc" "$new" >/dev/null
has change "^window\|$vc\|"
has change "^control\|$((old - 1))\|Static\|&Old verify code:\|"
has change "^control\|$old\|Edit\|CHANGEME1\|.*disabled password$"
has change "^control\|$((new - 1))\|Static\|&New verify code:\|"
has change "^control\|$new\|Edit\|\|.*visible tabstop group password focus$"
has change "^control\|$((confirm - 1))\|Static\|Con&firm new verify code:\|"
has change "^control\|$confirm\|Edit\|\|.*visible tabstop group password$"
has change "^control\|[0-9]+\|Button\|OK\|.*visible tabstop group$"
has change "^control\|2\|Button\|Cancel\|"
has change "^control\|[0-9]+\|Button\|&Help\|"
has change "^accessible\|$old\|Old verify code:\|text\|protected( |$)"
has change "^accessible\|$new\|New verify code:\|text\|protected focused$"
has change "^accessible\|$confirm\|Confirm new verify code:\|text\|protected$"
# Help by its access key: the server's rules behind the fixed sentence, with
# no word of the current code, which is given; F1 opens the program's help.
xdotool key alt+h
box vc-help "Enter a new verify code and then confirm it\.\\\\r\\\\rEnter 8 to 20 characters, with at least one letter and one digit or punctuation mark\."
xdotool key Return
read_window "$vc" >/dev/null
xdotool key F1
help_at vc-f1 "$vc" "$vc"
xdotool key alt+n
read_window "$vc" "$new" >/dev/null
xdotool type --delay 20 "newcode1!"
xdotool key Tab
read_window "$vc" "$confirm" >/dev/null
has change "^control\|$new\|Edit\|newcode1!\|"
xdotool type --delay 20 "other1!"
until_has change "$vc" "^control\|[0-9]+\|Button\|OK\|.*visible tabstop group default$"
import -window root "$shots/verify-code-change.png"
# A mismatch: the confirmation is emptied and focused, and Enter no longer
# runs OK until it holds text again.
xdotool key Return
box mismatch "Your VERIFY code was not changed\.\\\\rThe confirmation code does not match\.  Try again\.\\\\r"
xdotool key Return
read_window "$vc" "$confirm" >/dev/null
has mismatch "^control\|$new\|Edit\|newcode1!\|"
has mismatch "^control\|$confirm\|Edit\|\|"
has mismatch "^control\|[0-9]+\|Button\|OK\|.*visible tabstop group$"
xdotool type --delay 20 "newcode1!"
until_has change "$vc" "^control\|[0-9]+\|Button\|OK\|.*visible tabstop group default$"
xdotool key Return
box changed "Your VERIFY CODE has been changed"
xdotool key Return
# Signed on by the change alone: no sign-on message on this way.
ended change "^signed on$"

# The introduction cannot be fetched: the general error box, and the window
# is still shown and used, its menu item there, its introduction empty.
sed 's/^\[user PHARMACIST,ONE\]$/[faults]\nprocedure QLN INTRO MSG = error Introduction store unavailable\n&/' \
  "$work/users.ini" >"$work/faulty.ini"
signon_port=$port
peer faulty env TOLVANE_ROOT="$work/root" "$linux_bin/tolvane-standin" --port 0 --scenario "$work/faulty.ini" \
  --database "$work/faulty.db"
start faulty-intro 127.0.0.1 "$port"
port=$signon_port
wait_window "$signon" >/dev/null
box faulty-intro ".*Introduction store unavailable.*"
import -window root "$shots/signon-intro-error.png"
xdotool key Return
find_window "$signon"
part_ids
has faulty-intro "^control\|$intro\|Edit\|\|.*readonly$"
xdotool key shift+F10 p
find_window "Sign-on Properties"
xdotool key Escape
find_window "$signon"
type_codes "pharm1" "pharm1pass!"
xdotool key Return
find_window "Signon Message"
xdotool key Return
ended faulty-intro "^signed on$"

# The place, size and background the preferences hold: the window opens so,
# and its closing stores the size the person gave it.
frame_w=$((500 - normal_w)) frame_h=$((300 - normal_h))
timeout 60 "$wine" reg add "$signon_key" /v SignonPos /d "2^120^80" /f >/dev/null
timeout 60 "$wine" reg add "$signon_key" /v SignonSiz /d "2^600^400" /f >/dev/null
timeout 60 "$wine" reg add "$signon_key" /v IntroBackClr /d "1" /f >/dev/null
signon_open remembered
[ "$(intro_colour)" = "srgb(255,255,255)" ] || fail "remembered: the introduction is $(intro_colour), not white"
has remembered "^window\|$signon\|$((600 - frame_w)),$((400 - frame_h))$"
# The frame's left, right and bottom borders are alike; the caption is above.
at="$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left [XY]: *//p' | tr '\n' ' ')"
[ "$at" = "$((80 + frame_w / 2)) $((120 + frame_h - frame_w / 2)) " ] || fail "remembered: the inside is at $at"
resized "$signon" 640 420
import -window root "$shots/signon-remembered.png"
xdotool key Escape
ended remembered "^not signed on"
stored() { timeout 60 "$wine" reg query "$signon_key" /v "$1" | tr -d '\r' | sed -n "s/.*$1 *REG_SZ *//p"; }
[ "$(stored SignonSiz)" = "2^$((width + frame_w))^$((height + frame_h))" ] ||
  fail "remembered: stored the size $(stored SignonSiz), not that of the inside $width x $height"
[ "$(stored SignonPos)" = "2^120^80" ] || fail "remembered: stored the place $(stored SignonPos)"
timeout 60 "$wine" reg delete "$signon_key" /f >/dev/null

# No control leaves upper case to the system (its upper case leaves the 8-bit range).
grep -q " uppercase" "$work/every-read" && fail "a control has the system's upper case"

finish "the Win32 sign-on windows took every key"
