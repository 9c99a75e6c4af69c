# What the path unit does, without systemd: an invoice is delivered into a
# machine root, the service's program (krtcrc-on-delivery, as the package
# installs it) runs, and krtcrc runs once, unattended, after the delivery has
# finished, leaving a security pair that the upload utility's check passes.
#   delivery_test.sh PACKAGE_ROOT
source "$(dirname "$0")/testlib.sh"
package=$1

# The package's programs in a tree of our own, krtcrc behind a shim that counts
# its runs and notes how many invoice lines it found.
mkdir -p "$work/usr/bin" "$work/usr/lib/tolvane"
cp "$package/usr/lib/tolvane/krtcrc-on-delivery" "$work/usr/lib/tolvane/"
for p in krtcrc KRT_VENDOR_UPLOAD tolvane-sample-invoice tolvane-settings; do
  cp "$package/usr/bin/$p" "$work/usr/bin/"
done
mv "$work/usr/bin/krtcrc" "$work/usr/bin/krtcrc.real"
cat >"$work/usr/bin/krtcrc" <<SHIM
#!/bin/sh
cat "\$TOLVANE_ROOT"/C/[Ii][Nn][Vv][Oo][Ii][Cc][Ee].[Dd][Aa][Tt] | wc -l >>"$work/krtcrc-runs"
exec "$work/usr/bin/krtcrc.real" "\$@"
SHIM
chmod +x "$work/usr/bin/krtcrc"
bin="$work/usr/bin"

# As the service runs it: no display, a short wait in place of 5 seconds.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen TOLVANE_INVOICE_SETTLE=0.2
"$bin/tolvane-sample-invoice" --lines 60 "$work/sample.dat"

fresh_root() {
  export TOLVANE_ROOT="$work/root-$1"
  drive="$TOLVANE_ROOT/C"
  mkdir -p "$drive"
  rm -f "$work/krtcrc-runs"
}

runs() { [ -f "$work/krtcrc-runs" ] && tr '\n' ' ' <"$work/krtcrc-runs" | sed 's/ $//' || true; }

service() {
  status=0
  "$work/usr/lib/tolvane/krtcrc-on-delivery" >"$work/journal" 2>&1 || status=$?
}

# The vendor's software writing for longer than the wait: six more lines in each
# interval the service waits, ten intervals in all. The service's sleep is this
# shim, so the writing keeps in step with the wait however loaded the machine is
# (a writer on its own clock may pause for longer than an interval there).
mkdir -p "$work/slow"
cat >"$work/slow/sleep" <<SHIM
#!/bin/sh
first=\$(cat "$work/next-line")
[ "\$first" -le 60 ] || exit 0
sed -n "\${first},\$((first + 5))p" "$work/sample.dat" >>"\$TOLVANE_ROOT/C/INVOICE.DAT"
echo \$((first + 6)) >"$work/next-line"
SHIM
chmod +x "$work/slow/sleep"
delivered_slowly() {
  : >"$drive/INVOICE.DAT"
  echo 1 >"$work/next-line"
  PATH="$work/slow:$PATH" service
}

expect_pair_passes() {
  local h1 report
  h1=$(cut -d^ -f3 <"$drive/INVCRC.dat")
  expect_eq "$1: scrambled lines" 60 "$(wc -l <"$drive/$h1.DAT")"
  report=$(TOLVANE_UPLOAD_PRINT_REPORT=1 "$bin/KRT_VENDOR_UPLOAD") || fail "$1: the upload check refuses the pair: $report"
  grep -qx "The Invoice file has passed the security check." <<<"$report" || fail "$1: report: $report"
}

# Delivered whole: one run, status 0 in the journal.
fresh_root whole
cp "$work/sample.dat" "$drive/INVOICE.DAT"
service
expect_eq "whole: status" 0 "$status"
expect_eq "whole: krtcrc runs (lines seen)" 60 "$(runs)"
grep -q "krtcrc ended with status 0" "$work/journal" || fail "whole: journal: $(cat "$work/journal")"
expect_pair_passes whole

# The upload's OK uses the security file up, and deleting it wakes the unit
# (which watches the whole folder): the invoice has not changed since krtcrc
# ran, so krtcrc does not run again, and no fresh pair offers it a second time.
mv "$drive/INVCRC.dat" "$work/INVCRC.kept"
service
expect_eq "used up: status" 0 "$status"
expect_eq "used up: krtcrc runs (lines seen)" 60 "$(runs)"
[ ! -e "$drive/INVCRC.dat" ] || fail "used up: a new security file was written"
mv "$work/INVCRC.kept" "$drive/INVCRC.dat"

# The manual page's check by a user outside the group tolvane (as root: the
# user nobody; otherwise drive C closed to its owner): the pair is there, and
# the check says that it cannot be read, never that the files are not there.
chmod 2770 "$TOLVANE_ROOT" "$drive"
chmod 0711 "$work"
outsider=()
if [ "$(id -u)" = 0 ]; then
  outsider=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 000 "$drive"
fi
status=0
report=$("${outsider[@]}" env TOLVANE_UPLOAD_PRINT_REPORT=1 "$bin/KRT_VENDOR_UPLOAD" 2>"$work/err") || status=$?
chmod 2770 "$drive"
expect_eq "outsider: status" 2 "$status"
expect_eq "outsider: report" "" "$report"
expect_eq "outsider: message" "DRUG ACCOUNTABILITY UPLOAD: Cannot read the folder of drive C ($drive): Permission denied" \
  "$(cat "$work/err")"
expect_pair_passes "whole, for the group"

# Any spelling of the name is the invoice; a redelivery of the same content is
# a change (krtcrc runs again).
fresh_root spelling
cp "$work/sample.dat" "$drive/iNvOiCe.dAt"
service
expect_eq "spelling: status" 0 "$status"
expect_pair_passes spelling
cp "$work/sample.dat" "$drive/iNvOiCe.dAt"
service
expect_eq "redelivered: krtcrc runs (lines seen)" "60 60" "$(runs)"

# krtcrc run by hand (the clerk's "Prepare invoice for upload") while the
# service waits: the service leaves that pair alone, which an OK may already
# have used up.
fresh_root byhand
cp "$work/sample.dat" "$drive/INVOICE.DAT"
mkdir -p "$work/byhand"
cat >"$work/byhand/sleep" <<SHIM
#!/bin/sh
[ -e "\$TOLVANE_ROOT/C/INVCRC.dat" ] || "$bin/krtcrc"
SHIM
chmod +x "$work/byhand/sleep"
PATH="$work/byhand:$PATH" service
expect_eq "by hand: status" 0 "$status"
expect_eq "by hand: krtcrc runs (lines seen)" 60 "$(runs)"
grep -q "has not changed since krtcrc last ran on it" "$work/journal" || fail "by hand: journal: $(cat "$work/journal")"
expect_pair_passes "by hand"

# Still being written when the unit fires: krtcrc waits for the last line.
fresh_root slow
delivered_slowly
expect_eq "slow: status" 0 "$status"
expect_eq "slow: krtcrc runs (lines seen)" 60 "$(runs)"
expect_pair_passes slow

# Still changing when the wait's limit is reached: krtcrc is not run on half an invoice.
fresh_root unsettled
TOLVANE_INVOICE_WAIT_LIMIT=0 delivered_slowly
expect_eq "unsettled: status" 75 "$status"
expect_eq "unsettled: krtcrc runs" "" "$(runs)"
[ ! -e "$drive/INVCRC.dat" ] || fail "unsettled: a security file was written"

# The upload run deleting the invoice wakes the unit too: nothing to do, and the
# files on the drive stay as they are.
fresh_root gone
printf 'CRC^INVOICE.DAT^00000000^00000000\r\n' >"$drive/INVCRC.dat"
service
expect_eq "gone: status" 0 "$status"
expect_eq "gone: krtcrc runs" "" "$(runs)"
[ -e "$drive/INVCRC.dat" ] || fail "gone: the security file was removed"

# krtcrc's own failure reaches the journal, and its status is the service's.
fresh_root refused
"$bin/tolvane-settings" set 'Software\Tolvane\Kavro' ScramblePad 'not twenty rows'
cp "$work/sample.dat" "$drive/INVOICE.DAT"
service
expect_eq "refused: status" 1 "$status"
grep -q "ScramblePad" "$work/journal" || fail "refused: krtcrc's message is not in the journal: $(cat "$work/journal")"
grep -q "krtcrc ended with status 1" "$work/journal" || fail "refused: journal: $(cat "$work/journal")"

# A setting that is not a number is refused before anything runs.
fresh_root setting
cp "$work/sample.dat" "$drive/INVOICE.DAT"
TOLVANE_INVOICE_SETTLE=soon service
expect_eq "setting: status" 64 "$status"
expect_eq "setting: krtcrc runs" "" "$(runs)"
