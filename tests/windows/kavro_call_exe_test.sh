#!/usr/bin/env bash
# kavro-call.exe under Wine and the Linux kavro-call, given the same arguments
# against the same Linux tolvane-standin on 127.0.0.1: the same output, the same
# messages and the same status. Windows ends its lines with CR LF, which the
# comparison takes for LF; where Windows words a system error in its own way
# the case compares with the program's own text.
# With sign-on, kavro-call.exe also starts the client agent from the KavroDr
# folder: a probe in its place tells how it was started.
#   kavro_call_exe_test.sh WINE KAVRO_CALL_EXE LINUX_BIN_FOLDER TOLVANE_SETTINGS_EXE START_PROBE_EXE
set -euo pipefail
wine=$1 exe=$2 bin=$3 settings=$4 probe=$5
source "$(dirname "$0")/linux_peers.sh" "$bin" kavro-call tolvane-standin

# The users of the Linux program's own tests, from their source.
sed -n '/kUsers = R"(/,/^)";/{/kUsers = R"(/d;/^)";/d;p}' "$(dirname "$0")/../transport/kavro_call_test.cpp" > "$work/users.ini"
grep -q '^\[user PHARMACIST,TWO\]' "$work/users.ini" || { echo "no users in kavro_call_test.cpp's scenario" >&2; exit 1; }

# The stand-in in a machine root of its own, on a port of the system's choosing.
mkdir -p "$work/root/C"
start standin env TOLVANE_ROOT="$work/root" "$bin/tolvane-standin" --port 0 --scenario "$work/users.ini" \
  --database "$work/standin.db"
await "tolvane-standin listening on" standin; port=${line##* }
drain
# A port nobody listens on: one the system gave and took back.
refusing=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

codes() {  # FILE TEXT [MODE]
  printf '%b' "$2" > "$1"
  chmod "${3:-600}" "$1"
}
failures=0
# Runs both with the arguments of the words given (PORT and NOBODY stand for the
# ports) and compares; `own`, when given, is the pattern kavro-call.exe's message
# must match instead, where it words a system error in Windows' own way.
compare() {
  local name=$1 own=$2; shift 2
  local args=() a
  for a in "$@"; do a=${a//PORT/$port}; args+=("${a//NOBODY/$refusing}"); done
  local ls=0 ws=0
  "$bin/kavro-call" "${args[@]}" > "$work/l.out" 2> "$work/l.err" || ls=$?
  "$wine" "$exe" "${args[@]}" > "$work/w.raw" 2> "$work/w.rawerr" || ws=$?
  sed 's/\r$//' "$work/w.raw" > "$work/w.out"
  sed 's/\r$//' "$work/w.rawerr" > "$work/w.err"
  local wrong=
  [ "$ls" = "$ws" ] || wrong+=" status $ls / $ws;"
  cmp -s "$work/l.out" "$work/w.out" || wrong+=" output differs: $(diff "$work/l.out" "$work/w.out" | head -5 | tr '\n' ' ' || true);"
  if [ -n "$own" ]; then
    # shellcheck disable=SC2053
    [[ $(cat "$work/w.err") == $own ]] || wrong+=" Windows message: $(cat "$work/w.err") (expected $own);"
  else
    cmp -s "$work/l.err" "$work/w.err" || wrong+=" messages differ: $(diff "$work/l.err" "$work/w.err" | head -5 | tr '\n' ' ' || true);"
  fi
  # The codes are shown by neither.
  if [ -f "$work/codes" ]; then
    local verify; verify=$(sed -n '2{s/\r//;p}' "$work/codes" | tr '[:lower:]' '[:upper:]')
    if [ -n "$verify" ] && cat "$work"/[lw].out "$work"/[lw].err | grep -qiF -- "$verify"; then wrong+=" a code was shown;"; fi
  fi
  if [ -n "$wrong" ]; then
    echo "FAILED $name:$wrong"
    failures=$((failures + 1))
  else
    echo "ok     $name (status $ls)"
  fi
}

c=$work/codes
upload=(--context "KRT GUI UPLOAD" --list 0=KEY)
rm -f "$c"
compare "a call without sign-on" "" 127.0.0.1 PORT "QLN SIGNON SETUP"
compare "not signed on" "" --time-limit 5 localhost PORT "KRT UPLOAD" X
compare "a list parameter behind the literals" "" --list 0=KEY --list=1=X localhost PORT "KRT UPLOAD" L -5
compare "refused connection" "" --time-limit 5 127.0.0.1 NOBODY "QLN SIGNON SETUP"
compare "not a port" "" 127.0.0.1 notaport X
compare "a context without codes" "" --context "KRT GUI UPLOAD" localhost PORT "KRT UPLOAD"
compare "help" "" --help
compare "program version" "" --program-version

codes "$c" 'pharm1\npharm1pass!\n'
compare "signs on and uploads in its context" "" --access-code-file "$c" "${upload[@]}" localhost PORT "KRT UPLOAD"
codes "$c" 'CLERK1\nCLERK1PASS!'
compare "may not upload" "" --access-code-file "$c" "${upload[@]}" localhost PORT "KRT UPLOAD"
codes "$c" 'PHARM1\r\nPHARM1PASS!\r\n'
compare "CR LF lines" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
codes "$c" 'PHARM2\nPHARM2PASS!\n'
compare "division named" "" --access-code-file "$c" --division 500 "${upload[@]}" localhost PORT "KRT UPLOAD"
compare "divisions, none named" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
compare "division not the user's" "" --access-code-file "$c" --division 999 localhost PORT "NQM IM HERE"
codes "$c" 'LOCK1\nLOCK1PASS!\n'
compare "refused" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
codes "$c" 'PHARM1\nWRONGPASS!\n'
compare "not accepted" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
codes "$c" 'NEW1\nCHANGEME1\n'
compare "verify code to be changed" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
codes "$c" 'PHARM1\nPHARM1PASS!\n'
compare "no such context" "" --access-code-file "$c" --context "NO SUCH" localhost PORT "NQM IM HERE"
codes "$c" 'PHARM1PASS!\n'
compare "one line" "" --access-code-file "$c" localhost PORT "NQM IM HERE"

# Who else may read the file: a mode on Linux, the file's access list on
# Windows, which Wine makes from the same mode: from the owner's bits and the
# others' (as Everyone), not from the group's.
fix="; make it its owner's alone: icacls \"$c\" /inheritance:r /grant:r %USERNAME%:F"
for mode in 604 606 602; do
  codes "$c" 'PHARM1\nPHARM1PASS!\n' $mode
  compare "mode $mode" "kavro-call: the access code file \"$c\" may be read or changed by others than its owner (allowed to S-1-*)$fix" \
    --access-code-file "$c" localhost PORT "NQM IM HERE"
done
rm -f "$c"
# The system's own words follow the program's (Wine's differ from Windows').
compare "no codes file" "kavro-call: cannot open the access code file \"$c\": ?*" \
  --access-code-file "$c" localhost PORT "NQM IM HERE"
# Windows opens no folder as a file: refused as it is opened.
compare "a folder for the codes file" "kavro-call: cannot open the access code file \"$work\": ?*" \
  --access-code-file "$work" localhost PORT "NQM IM HERE"

# The client agent: started from the KavroDr folder, shown without being
# activated, detached; a folder without it does not stop the sign-on.
codes "$c" 'PHARM1\nPHARM1PASS!\n'
# On drive C, as the client's folders are: a folder of the prefix's own.
agent=tolvane-agent-$$
mkdir -p "$WINEPREFIX/drive_c/$agent"
trap 'rm -rf "$WINEPREFIX/drive_c/$agent"; cleanup' EXIT
cp "$probe" "$WINEPREFIX/drive_c/$agent/Pendix.Exe"
kavro_key='Software\Tolvane\Kavro'
"$wine" "$settings" set "$kavro_key" KavroDr "C:\\$agent"
export TOLVANE_PROBE_REPORT="Z:${work//\//\\}\\agent.report"
compare "the agent started from KavroDr" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
# The agent runs on its own: its report (UTF-16) comes when it has run.
report() { iconv -f UTF-16LE -t UTF-8 "$work/agent.report" 2>/dev/null; }
for _ in $(seq 600); do report | grep -q "^command=" && break; sleep 0.1; done
if report | grep -qx 'show=4'; then echo "ok     the agent was shown without being activated"
else echo "FAILED the agent: $(report || echo 'never started')"; failures=$((failures + 1)); fi
"$wine" "$settings" set "$kavro_key" KavroDr 'C:\NoSuchFolder'
compare "no agent in the KavroDr folder" "" --access-code-file "$c" localhost PORT "NQM IM HERE"
"$wine" "$settings" delete "$kavro_key" KavroDr
unset TOLVANE_PROBE_REPORT

[ "$failures" = 0 ] || { echo "$failures of the comparisons failed" >&2; exit 1; }
