# Sourced by the tests of the whole job under Wine: their arguments, a display
# and prefix of their own (wine_desktop.sh), the Windows Installer package
# installed silently, and what the test puts on the machine taken away at its
# end, whatever happened (the package removed, the stand-ins stopped).
#   source wine_job.sh WINE PACKAGE.msi READER LINUX-BIN SCENARIO SHOTS PREFIX
wine=$1 package=$(realpath "$2") reader=$3 linux_bin=$4 scenario=$5 shots=$6
export WINEPREFIX=$7 WINEDEBUG=-all
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"
undo=()
end_job() {
  local step
  for step in "${undo[@]}"; do eval "$step" || true; done
  cleanup
}
trap end_job EXIT

c="$WINEPREFIX/drive_c"
folder="$c/Program Files/Tolvane"
msi_path="Z:$(echo "$package" | tr / '\\')"
caption="DRUG ACCOUNTABILITY UPLOAD UTILITY"
box="DRUG ACCOUNTABILITY UPLOAD"
servers='HKLM\Software\Tolvane\Kavro\Servers'

# The package, as site staff install it. A run cut short may have left it half
# removed in this prefix.
timeout 300 "$wine" msiexec /x "$msi_path" /qn >/dev/null 2>&1 || true
timeout 300 "$wine" msiexec /i "$msi_path" /qn || fail "msiexec /i failed"
timeout 60 wineserver -w
undo+=("timeout 300 \"$wine\" msiexec /x \"$msi_path\" /qn")
[ -f "$folder/KRT_VENDOR_UPLOAD.exe" ] || { fail "KRT_VENDOR_UPLOAD.exe is not installed"; exit 1; }

# standin NAME SCENARIO: a Linux stand-in of its own on a free loopback port
# (the one before it stopped), recording into $db, the workstation's only server.
standin_pid=""
standin() {
  [ -z "$standin_pid" ] || { kill "$standin_pid"; wait "$standin_pid" 2>/dev/null || true; }
  db="$work/$1.db"
  "$linux_bin/tolvane-standin" --port 0 --scenario "$2" --database "$db" >"$work/$1-standin.log" 2>&1 &
  standin_pid=$!
  undo+=("kill $standin_pid")
  timeout 30 bash -c "until grep -q 'listening on .* port [0-9]' '$work/$1-standin.log'; do sleep 0.05; done"
  port=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$work/$1-standin.log" | head -n1)
  timeout 60 "$wine" reg delete "$servers" /f >/dev/null 2>&1 || true
  # A Wine client that meets the server as it ends ("wine client error: write:
  # Bad file descriptor") does nothing: the value is read back, and set again.
  local try
  for try in 1 2 3; do
    timeout 60 "$wine" reg add "$servers" /v "127.0.0.1,$port" /d "" /f >/dev/null 2>&1 || true
    timeout 60 "$wine" reg query "$servers" /v "127.0.0.1,$port" >/dev/null 2>&1 && return 0
  done
  fail "the server list could not be set"
  return 1
}
record() { sqlite3 -cmd '.timeout 10000' "$db" "$1"; }
