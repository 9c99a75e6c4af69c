#!/usr/bin/env bash
# The whole job on Windows, under Wine in a real window system: the Windows
# Installer package installed silently, an invoice delivered to C:\ and prepared
# by the installed krtcrc.exe, the installed KRT_VENDOR_UPLOAD.exe driven by key
# presses as a clerk drives it (OK, the codes, the server's message, the closing
# box) against the Linux stand-in, and what the stand-in recorded compared line
# for line with the invoice; the package then removed. Screenshots go to SHOTS.
#   whole_job_test.sh WINE PACKAGE.msi READER LINUX-BIN SCENARIO SHOTS PREFIX
set -Eeuo pipefail
source "${BASH_SOURCE[0]%/*}/wine_job.sh" "$@"

# The hospital's side: the Linux stand-in on a free loopback port, the
# workstation's only server.
standin job "$scenario"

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
sign_on PHARM2 'PHARM2PASS!' "$shots/job-signon.png"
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
id=$(record 'SELECT max(id) FROM uploads')
[ -n "$id" ] || { fail "no upload arrived: $(cat "$work/job-standin.log")"; exit 1; }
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
