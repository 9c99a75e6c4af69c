#!/usr/bin/env bash
# The sign-on preferences window on Win32 under Wine in a real window system:
# keys pressed through the X server by xdotool, its controls read from outside
# by tolvane-window-reader, and what it stored read back from the registry with
# reg.exe. Screenshots go to SHOTS.
#   prefs_keys_test.sh WINE TRYOUT READER SHOTS PREFIX
set -Eeuo pipefail
wine=$1 tryout=$2 reader=$3 shots=$4
export WINEPREFIX=$5 WINEDEBUG=-all
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"

title="Sign-on Properties"
key='HKLM\Software\Tolvane\Signon'
clear_prefs() { timeout 60 "$wine" reg delete "$key" /f >/dev/null 2>&1 || true; }
set_pref() { timeout 60 "$wine" reg add "$key" /v "$1" /d "$2" /f >/dev/null; }
# stored NAME: the value as the registry holds it.
stored() {
  { timeout 60 "$wine" reg query "$key" /v "$1" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^ *$1 \+REG_SZ \+//p"
}
# stored_are NAME POS SIZ CLR FONT: the four values.
stored_are() {
  local name=$1 value; shift
  for value in "SignonPos=$1" "SignonSiz=$2" "IntroBackClr=$3" "IntroTextFont=$4"; do
    [ "$(stored "${value%%=*}")" = "${value#*=}" ] ||
      fail "$name: ${value%%=*} is '$(stored "${value%%=*}")', not '${value#*=}'"
  done
}
# said NAME LINE...: the tryout said exactly these lines before "closed".
said() {
  local name=$1; shift
  local want; want=$(printf '%s\n' "$@")
  local got; got=$(tr -d '\r' <"$work/$name.out" | { grep -v '^closed ' || true; })
  [ "$got" = "$want" ] || fail "$name: said '$got', not '$want'"
}
# The choices' ids in the window's order: Center Current Remember, Normal
# Current Remember, Cream White.
choice_ids() {
  mapfile -t choice < <(sed -n 's/^control|\([0-9]*\)|Button|\(Center\|Current\|Remember\|Normal\|Cream\|White\)|.*/\1/p' \
    "$work/read")
  [ "${#choice[@]}" -eq 8 ] || fail "not the eight choices: ${choice[*]}"
}
# chosen NAME POS SIZ CLR: which choice of each group is checked (-1: none),
# read until it is so: a choice is checked by the handler that moved the focus.
chosen() {
  local name=$1 want="" got="" group
  local -a firsts=(0 3 6) indexes=("$2" "$3" "$4")
  for group in 0 1 2; do
    [ "${indexes[$group]}" -ge 0 ] && want+="${choice[$((firsts[group] + indexes[group]))]} "
  done
  for _ in $(seq 200); do
    read_window "$title" >/dev/null
    got=$(sed -n 's/^control|\([0-9]*\)|Button|[^|]*|[^|]*|.*checked.*/\1/p' "$work/read" | tr '\n' ' ')
    [ "$got" = "$want" ] && return 0
  done
  fail "$name: checked are '$got', not '$want'"
}
# a_box NAME CAPTION TEXT: a message box with that caption says TEXT.
a_box() {
  find_window "$2"
  read_window "$2" >/dev/null
  has "$1" "^control\|[0-9]+\|Static\|$3\|"
}

# First start: the values are written with their defaults at once; the choices
# stand in their frames, Center, Normal and Cream chosen, the focus on OK.
clear_prefs
open first "$title"
read_window "$title" 1 >/dev/null
has first "^window\|$title\|401,265$"
for frame in "Window Position\|16,16,129,97" "Window Size\|160,16,129,97" "Intro Text\|16,120,273,129" \
             "Background Color\|24,142,257,53"; do
  has first "^control\|[0-9]+\|Button\|$frame\|visible group$"
done
has first "^control\|1\|Button\|OK\|312,8,81,27\|visible tabstop group default focus$"
has first "^control\|2\|Button\|Cancel\|312,40,81,27\|visible tabstop group$"
has first "^control\|[0-9]+\|Button\|&Defaults\|312,72,81,27\|visible tabstop group$"
has first "^control\|[0-9]+\|Button\|&Help\|312,104,81,27\|visible tabstop group$"
has first "^control\|[0-9]+\|Button\|Change Font\|96,208,113,27\|visible tabstop group$"
choice_ids
chosen first 0 0 0
stored_are first 0 0 0 "System^14"
import -window root "$shots/prefs.png"
defaults_id=$(sed -n 's/^control|\([0-9]*\)|Button|&Defaults|.*/\1/p' "$work/read")
help_id=$(sed -n 's/^control|\([0-9]*\)|Button|&Help|.*/\1/p' "$work/read")
font_id=$(sed -n 's/^control|\([0-9]*\)|Button|Change Font|.*/\1/p' "$work/read")
# Tab stops once in each group, at its chosen choice, and goes round.
tab_round first "$title" 2 "$defaults_id" "$help_id" "${choice[0]}" "${choice[3]}" "${choice[6]}" "$font_id" 1
# The arrows move within a group and choose; Tab comes back at the chosen one.
xdotool key Tab Tab Tab Tab
read_window "$title" "${choice[0]}" >/dev/null
xdotool key Down Down
read_window "$title" "${choice[2]}" >/dev/null
chosen first-down 2 0 0
xdotool key Down
read_window "$title" "${choice[0]}" >/dev/null
xdotool key Up
read_window "$title" "${choice[2]}" >/dev/null
xdotool key Up
read_window "$title" "${choice[1]}" >/dev/null
chosen first-up 1 0 0
xdotool key Tab
read_window "$title" "${choice[3]}" >/dev/null
xdotool key shift+Tab
read_window "$title" "${choice[1]}" >/dev/null
xdotool key Tab Down Tab Right
read_window "$title" "${choice[7]}" >/dev/null
chosen first-chosen 1 1 1
import -window root "$shots/prefs-chosen.png"
# Enter stores: Current takes the sign-on window's place and size now.
xdotool key Return
closed first 1
stored_are first 1^40^30 1^520^330 1 "System^14"
said first "background 1" "font System 14"

# The next window shows what was stored; a choice by key or by the mouse, then
# Escape, stores nothing.
open escape "$title"
read_window "$title" 1 >/dev/null
chosen escape 1 1 1
xdotool key shift+Tab shift+Tab shift+Tab Down
read_window "$title" "${choice[5]}" >/dev/null
remember=$(sed -n "s/^control|${choice[2]}|Button|Remember|\([0-9]*\),\([0-9]*\),.*/\1 \2/p" "$work/read")
read -r left top <<<"$remember"
xdotool mousemove --window "$window" $((left + 30)) $((top + 13)) click 1
read_window "$title" "${choice[2]}" >/dev/null
chosen escape-chosen 2 2 1
xdotool key Escape
closed escape 0
stored_are escape 1^40^30 1^520^330 1 "System^14"
said escape

# Alt+D asks first: No keeps the choices; Yes sets the defaults in the window
# only, and OK stores them and applies them to the sign-on window.
open defaults "$title"
read_window "$title" 1 >/dev/null
xdotool key alt+d
a_box defaults tolvane-prefs-tryout "Are you sure you want to reset all settings to their defaults\?"
has defaults "^control\|[0-9]+\|Button\|&Yes\|"
has defaults "^control\|[0-9]+\|Button\|&No\|"
import -window root "$shots/prefs-defaults.png"
xdotool key n
read_window "$title" "$defaults_id" >/dev/null
chosen defaults-no 1 1 1
xdotool key alt+d
a_box defaults tolvane-prefs-tryout "Are you sure you want to reset all settings to their defaults\?"
xdotool key y
read_window "$title" "$defaults_id" >/dev/null
chosen defaults-yes 0 0 0
stored_are defaults-yes 1^40^30 1^520^330 1 "System^14"
xdotool key Return
closed defaults 1
stored_are defaults 0 0 0 "System^14"
said defaults "size 500 300" "centred" "background 0" "font System 14"

# Change Font opens the system's chooser on the form's font; its Cancel keeps
# the font, its OK gives the font chosen.
set_pref IntroTextFont "DejaVu Sans^12"
for answer in Escape Return; do
  open "font-$answer" "$title"
  read_window "$title" 1 >/dev/null
  xdotool key shift+Tab
  read_window "$title" "$font_id" >/dev/null
  xdotool key space
  find_window Font
  read_window Font >/dev/null
  has "font-$answer" "^control\|1136\|ComboBox\|DejaVu Sans\|"
  has "font-$answer" "^control\|1138\|ComboBox\|12\|"
  xdotool key alt+s
  xdotool type 20
  until_has "font-$answer" Font "^control\|[0-9]+\|Edit\|20\|.*focus$"
  [ "$answer" = Return ] && import -window root "$shots/prefs-font.png"
  xdotool key "$answer"
  find_window "$title"
  read_window "$title" "$font_id" >/dev/null
  xdotool key Tab
  read_window "$title" 1 >/dev/null
  xdotool key Return
  closed "font-$answer" 1
done
said font-Escape "size 500 300" "centred" "background 0" "font DejaVu Sans 12"
said font-Return "size 500 300" "centred" "background 0" "font DejaVu Sans 20"
stored_are font 0 0 0 "DejaVu Sans^20"

# F1 opens the help window at the topic of the part with the focus, the Help
# button at the window's; each closes back to the window.
open help "$title"
read_window "$title" 1 >/dev/null
xdotool key F1
help_at help-window "Sign-on Properties" "$title" 1
xdotool key Tab Tab
read_window "$title" "$defaults_id" >/dev/null
xdotool key F1
find_window "Help - Connect To"
import -window root "$shots/prefs-help.png"
help_at help-defaults "Connect To" "$title" "$defaults_id"
xdotool key alt+h
help_at help-button "Sign-on Properties" "$title" "$help_id"
xdotool key Escape
closed help 0

# A colour that is not a number: the general error box while the window is
# made; the window still shows what was read before it, and stores nothing.
set_pref IntroBackClr "x"
start bad-colour
find_window "DRUG ACCOUNTABILITY UPLOAD"
read_window "DRUG ACCOUNTABILITY UPLOAD" >/dev/null
has bad-colour "^control\|[0-9]+\|Static\|.*'x'.*\|"
xdotool key Return
find_window "$title"
read_window "$title" 1 >/dev/null
chosen bad-colour 0 0 -1
xdotool key Escape
closed bad-colour 0
[ "$(stored IntroBackClr)" = x ] || fail "bad-colour: IntroBackClr is '$(stored IntroBackClr)'"

finish "the preferences window took every key"
