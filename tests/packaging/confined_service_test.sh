# The krtcrc service's program, as the package installs it, run with the unit's
# restrictions where systemd cannot start the unit: its system call filter (from
# the unit, expanded by systemd-analyze), no capabilities, no new privileges, no
# writable executable memory (confine), and its own network, IPC, host name and
# process namespaces with /proc showing its own processes only. An invoice
# delivered to a machine root must still become a security pair that the upload
# utility's check passes. (The file system's protections are not copied here:
# systemd-analyze verify checks that the unit's paths exist.)
#   confined_service_test.sh PACKAGE_ROOT CONFINE
source "$(dirname "$0")/testlib.sh"
package=$1 confine=$2
unit="$package/usr/lib/systemd/system/tolvane-krtcrc.service"

command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed; skipped"; exit 77; }
if ! unshare --mount --net --ipc --uts --pid --fork true 2>/dev/null; then
  echo "namespaces cannot be made here; skipped"
  exit 77
fi

# The calls the unit allows: every SystemCallFilter= line in order, a leading ~
# taking its groups away, as systemd reads them.
expand() {
  local name
  for name in "$@"; do
    case $name in
      @*) expand $(systemd-analyze syscall-filter "$name" | tail -n +2 | grep -v '^ *#' | grep -v '^ *$') ;;
      *) echo "$name" ;;
    esac
  done
}
: >"$work/allowed"
while IFS= read -r line; do
  groups=${line#SystemCallFilter=}
  if [ "${groups#\~}" != "$groups" ]; then
    expand ${groups#\~} | LC_ALL=C sort -u >"$work/denied"
    LC_ALL=C comm -23 "$work/allowed" "$work/denied" >"$work/kept"
    mv "$work/kept" "$work/allowed"
  else
    { cat "$work/allowed"; expand $groups; } | LC_ALL=C sort -u >"$work/more"
    mv "$work/more" "$work/allowed"
  fi
done < <(grep '^SystemCallFilter=' "$unit")
[ -s "$work/allowed" ] || fail "the unit has no system call filter"
grep -q '^MemoryDenyWriteExecute=yes' "$unit" || fail "the unit allows writable executable memory"

# The restrictions hold, so that what passes below passed under them.
"$confine" "$work/allowed" --probe || fail "confine does not restrict as the unit does"

root="$work/root"
mkdir -p "$root/C"
"$package/usr/bin/tolvane-sample-invoice" --lines 40 "$root/C/INVOICE.DAT"
chmod -R go-rwx "$root"

# As the unit runs it: its environment, a short wait in place of 5 seconds.
confined() {
  unshare --mount --net --ipc --uts --pid --fork sh -c '
    mount -t proc -o subset=pid,hidepid=invisible proc /proc || exit 125
    exec "$@"' confined \
    env -i PATH=/usr/bin:/bin TOLVANE_ROOT="$root" TOLVANE_INVOICE_SETTLE=0.1 QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$work/run" XDG_CACHE_HOME="$work/cache" \
    "$confine" "$work/allowed" "$@"
}
mkdir -m 0700 "$work/run" "$work/cache"
status=0
(umask 0007 && confined "$package/usr/lib/tolvane/krtcrc-on-delivery") >"$work/journal" 2>&1 || status=$?
expect_eq "status of the confined service (journal: $(cat "$work/journal"))" 0 "$status"
grep -q "krtcrc ended with status 0" "$work/journal" || fail "journal: $(cat "$work/journal")"

report=$(TOLVANE_ROOT="$root" QT_QPA_PLATFORM=offscreen TOLVANE_UPLOAD_PRINT_REPORT=1 \
  "$package/usr/bin/KRT_VENDOR_UPLOAD") || fail "the upload check refuses the pair: $report"
grep -qx "The Invoice file has passed the security check." <<<"$report" || fail "report: $report"
echo "krtcrc ran confined: $(wc -l <"$work/allowed") system calls allowed"
