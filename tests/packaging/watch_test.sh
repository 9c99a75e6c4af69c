# The watcher for machines without systemd (krtcrc-watch, as the package
# installs it) on a temporary machine root: an invoice delivered under any
# spelling of its name, or there before the watch starts, gets its security
# pair; a second delivery while krtcrc runs is not lost; a stop lets the run end.
#   watch_test.sh PACKAGE_ROOT
source "$(dirname "$0")/testlib.sh"
package=$1

mkdir -p "$work/usr/bin" "$work/usr/lib/tolvane"
cp "$package/usr/lib/tolvane/krtcrc-on-delivery" "$package/usr/lib/tolvane/krtcrc-watch" "$work/usr/lib/tolvane/"
for p in krtcrc KRT_VENDOR_UPLOAD tolvane-sample-invoice; do
  cp "$package/usr/bin/$p" "$work/usr/bin/"
done
# krtcrc behind a shim that notes the invoice lines it finds, and that holds its
# run while the file "hold" exists (the test's second delivery comes then).
mv "$work/usr/bin/krtcrc" "$work/usr/bin/krtcrc.real"
cat >"$work/usr/bin/krtcrc" <<SHIM
#!/bin/sh
cat "\$TOLVANE_ROOT"/C/[Ii][Nn][Vv][Oo][Ii][Cc][Ee].[Dd][Aa][Tt] | wc -l >>"$work/krtcrc-runs"
if [ -e "$work/hold" ]; then
  : >"$work/holding"
  while [ -e "$work/hold" ]; do sleep 0.05; done
fi
exec "$work/usr/bin/krtcrc.real" "\$@"
SHIM
chmod +x "$work/usr/bin/krtcrc"
bin="$work/usr/bin"

unset DISPLAY WAYLAND_DISPLAY
export TOLVANE_INVOICE_SETTLE=0.2
"$bin/tolvane-sample-invoice" --lines 60 "$work/sample60.dat"
"$bin/tolvane-sample-invoice" --lines 25 "$work/sample25.dat"

# Waits, up to a bound far beyond any loaded machine's delay, until the
# condition holds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + 120))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: still not so after 120 s; journal: $(cat "$journal" 2>/dev/null)"
    sleep 0.05
  done
}
in_journal() { grep -qsF -- "$1" "$journal"; }
# krtcrc's next run waits until release_krtcrc.
hold_krtcrc() { rm -f "$work/holding"; : >"$work/hold"; }
release_krtcrc() { rm "$work/hold"; }
pair_written() { [ -s "$drive/INVCRC.dat" ]; }
runs() { [ -f "$work/krtcrc-runs" ] && tr '\n' ' ' <"$work/krtcrc-runs" | sed 's/ $//' || true; }

start_watch() {
  export TOLVANE_ROOT="$work/root-$1"
  drive="$TOLVANE_ROOT/C"
  journal="$work/journal-$1"
  mkdir -p "$drive"
  rm -f "$work/krtcrc-runs"
  "$work/usr/lib/tolvane/krtcrc-watch" >"$journal" 2>&1 &
  watch=$!
  wait_until "$1: the watch starts" in_journal "krtcrc-watch: watching $drive for the invoice"
}

stop_watch() {
  kill -TERM "$watch"
  status=0
  wait "$watch" || status=$?
  expect_eq "$1: status after SIGTERM" 0 "$status"
  in_journal "krtcrc-watch: stopped" || fail "$1: journal: $(cat "$journal")"
}

# The pair describes an invoice of N lines and the upload's check passes it.
expect_pair_for() {
  local h1 report
  h1=$(cut -d^ -f3 <"$drive/INVCRC.dat")
  expect_eq "$1: scrambled lines" "$2" "$(wc -l <"$drive/$h1.DAT")"
  report=$(TOLVANE_UPLOAD_PRINT_REPORT=1 "$bin/KRT_VENDOR_UPLOAD") || fail "$1: the upload check refuses the pair: $report"
  grep -qx "The Invoice file has passed the security check." <<<"$report" || fail "$1: report: $report"
}

# Every spelling of the name is the invoice to the programs, and so to the watch.
for spelling in INVOICE.DAT invoice.dat Invoice.dat iNvOiCe.DaT; do
  start_watch "$spelling"
  cp "$work/sample60.dat" "$drive/$spelling"
  wait_until "$spelling: the pair" pair_written
  expect_pair_for "$spelling" 60
  stop_watch "$spelling"
  expect_eq "$spelling: krtcrc runs (lines seen)" 60 "$(runs)"
done

# An invoice that was there before the watch started is handled at once; the
# vendor's job delivering by rename is seen as well.
export TOLVANE_ROOT="$work/root-early"
mkdir -p "$TOLVANE_ROOT/C"
cp "$work/sample25.dat" "$TOLVANE_ROOT/C/INVOICE.DAT"
start_watch early
wait_until "early: the pair" pair_written
expect_pair_for early 25
rm "$drive/INVCRC.dat"
cp "$work/sample60.dat" "$drive/.incoming"
mv "$drive/.incoming" "$drive/INVOICE.DAT"
wait_until "renamed: the pair" pair_written
expect_pair_for renamed 60
stop_watch early
expect_eq "early, renamed: krtcrc runs (lines seen)" "25 60" "$(runs)"

# A second delivery while krtcrc runs on the first: the pair ends up describing
# the second, and the changes queued meanwhile find nothing more to do.
start_watch second
hold_krtcrc
cp "$work/sample25.dat" "$drive/INVOICE.DAT"
wait_until "second: krtcrc runs on the first" test -e "$work/holding"
cp "$work/sample60.dat" "$drive/INVOICE.DAT"
release_krtcrc
wait_until "second: handled again" in_journal "the invoice changed while krtcrc ran"
wait_until "second: the second run ends" eval '[ "$(grep -c "krtcrc ended with status 0" "$journal")" -ge 2 ]'
expect_pair_for second 60
# The changes queued meanwhile come after the run, and find it done.
wait_until "second: the queued changes" in_journal "has not changed since krtcrc last ran on it"
stop_watch second
expect_eq "second: krtcrc runs (lines seen)" "25 60" "$(runs)"

# A stop while krtcrc runs lets that run finish and write its pair.
start_watch stopped
hold_krtcrc
cp "$work/sample60.dat" "$drive/INVOICE.DAT"
wait_until "stopped: krtcrc runs" test -e "$work/holding"
kill -TERM "$watch"
release_krtcrc
status=0
wait "$watch" || status=$?
expect_eq "stopped: status" 0 "$status"
expect_pair_for stopped 60

# Arguments: --help, and anything else refused before a watch starts.
"$work/usr/lib/tolvane/krtcrc-watch" --help | grep -q "^Usage: krtcrc-watch" || fail "--help"
status=0
"$work/usr/lib/tolvane/krtcrc-watch" --bogus 2>"$work/err" || status=$?
expect_eq "--bogus: status" 2 "$status"
grep -q "unrecognized argument '--bogus'" "$work/err" || fail "--bogus: $(cat "$work/err")"
# A drive folder that is not there: said, status 1.
status=0
TOLVANE_ROOT="$work/nowhere" "$work/usr/lib/tolvane/krtcrc-watch" >"$work/err" 2>&1 || status=$?
expect_eq "no drive: status" 1 "$status"
grep -q "is not a folder; cannot watch it" "$work/err" || fail "no drive: $(cat "$work/err")"
