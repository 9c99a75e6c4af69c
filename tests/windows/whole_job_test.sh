#!/usr/bin/env bash
# The whole job on Windows, under Wine in a real window system: the Windows
# Installer package installed silently, an invoice delivered to C:\ and prepared
# by the installed krtcrc.exe, the installed KRT_VENDOR_UPLOAD.exe driven by key
# presses as a clerk drives it (OK, the codes, the server's message, the closing
# box) against the Linux stand-in, and what the stand-in recorded compared line
# for line with the invoice; the package then removed. Screenshots go to SHOTS.
#   whole_job_test.sh WINE PACKAGE.msi READER LINUX-BIN SCENARIO SHOTS PREFIX
set -Eeuo pipefail
wine=$1 package=$(realpath "$2") reader=$3 linux_bin=$4 scenario=$5 shots=$6
export WINEPREFIX=$7 WINEDEBUG=-all
source "${BASH_SOURCE[0]%/*}/wine_desktop.sh"
# What this test puts on the machine goes at its end, whatever happened.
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

# The package, as site staff install it.
timeout 300 "$wine" msiexec /i "$msi_path" /qn || fail "msiexec /i failed"
timeout 60 wineserver -w
undo+=("timeout 300 \"$wine\" msiexec /x \"$msi_path\" /qn")
[ -f "$folder/KRT_VENDOR_UPLOAD.exe" ] || { fail "KRT_VENDOR_UPLOAD.exe is not installed"; exit 1; }

# The hospital's side: the Linux stand-in on a free loopback port, the
# workstation's only server.
"$linux_bin/tolvane-standin" --port 0 --scenario "$scenario" --database "$work/standin.db" >"$work/standin.log" 2>&1 &
standin=$!
undo+=("kill $standin")
timeout 30 bash -c "until grep -q 'listening on .* port [0-9]' '$work/standin.log'; do sleep 0.05; done"
port=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$work/standin.log" | head -n1)
servers='HKLM\Software\Tolvane\Kavro\Servers'
timeout 60 "$wine" reg delete "$servers" /f >/dev/null 2>&1 || true
timeout 60 "$wine" reg add "$servers" /v "127.0.0.1,$port" /d "" /f >/dev/null

# The vendor's side: the invoice arrives on the real drive C and krtcrc.exe
# prepares it. What an earlier run left there is not this run's.
rm -f "$c/INVOICE.DAT" "$c/INVCRC.dat"
"$linux_bin/tolvane-sample-invoice" --lines 2500 "$c/INVOICE.DAT"
tr -d '\r' <"$c/INVOICE.DAT" >"$work/invoice-lines"
timeout 120 "$wine" "$folder/krtcrc.exe" || fail "krtcrc.exe ended with $?"
[ -f "$c/INVCRC.dat" ] || fail "krtcrc.exe left no security file"
h1=$(tr -d '\r' <"$c/INVCRC.dat" | cut -d^ -f3)

# The pharmacy's side: the clerk starts the upload utility and presses OK.
timeout 600 "$wine" "$folder/KRT_VENDOR_UPLOAD.exe" >"$work/upload.out" 2>"$work/upload.err" &
upload=$!
find_window "$caption"
read_window "$caption" >/dev/null
cp "$work/read" "$work/main-read"
import -window root "$shots/job-main.png"
xdotool key Return

# The sign-on: the codes typed, Enter; the server's message, Enter.
find_window "TOLVANE Sign-on"
xdotool type --delay 20 PHARM2
xdotool key Tab
xdotool type --delay 20 'PHARM2PASS!'
import -window root "$shots/job-signon.png"
xdotool key Return
find_window "Signon Message"
import -window root "$shots/job-message.png"
xdotool key Return

# The run ends with the box that says the invoice went; Enter ends the program.
find_window "$box"
read_window "$box" >/dev/null
has closing-box "INVOICE DATA HAS BEEN TRANSFERRED TO TOLVANE"
import -window root "$shots/job-transferred.png"
xdotool key Return
status=0
wait "$upload" || status=$?
[ "$status" -eq 0 ] || fail "KRT_VENDOR_UPLOAD.exe ended with $status: $(cat "$work/upload.err")"

# What the server recorded is the invoice, line for line, in one closed upload.
record() { sqlite3 "$work/standin.db" "$1"; }
id=$(record 'SELECT max(id) FROM uploads')
[ -n "$id" ] || { fail "no upload arrived: $(cat "$work/standin.log")"; exit 1; }
[ "$(record "SELECT count(*) FROM uploads")" = 1 ] || fail "more than one upload"
[ -n "$(record "SELECT closed_at FROM uploads WHERE id = $id")" ] || fail "the upload was not closed"
[ "$(record "SELECT user_name FROM uploads WHERE id = $id")" = "PHARMACIST,TWO" ] || fail "not the clerk's upload"
record "SELECT line FROM upload_lines WHERE upload_id = $id ORDER BY line_number" >"$work/recorded-lines"
cmp -s "$work/invoice-lines" "$work/recorded-lines" ||
  fail "the record differs from the invoice: $(diff "$work/invoice-lines" "$work/recorded-lines" | head -n 5)"
# The upload took the invoice and its security files from the drive.
for name in INVOICE.DAT INVCRC.dat "$h1.DAT"; do
  [ ! -e "$c/$name" ] || fail "C:\\$name is still on the drive"
done

finish "the invoice went through the Win32 windows, $(wc -l <"$work/recorded-lines") lines recorded as delivered"
