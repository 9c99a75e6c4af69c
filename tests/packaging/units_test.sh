# systemd-analyze verify on the installed units, and the service's exposure as
# systemd-analyze security rates it, in a root that holds the package's files
# and this machine's own units (which they depend on).
#   units_test.sh PACKAGE_ROOT
source "$(dirname "$0")/testlib.sh"
package=$1

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed; skipped"
  exit 77
fi
units=$(readlink -f /lib/systemd/system)
root="$work/root"
mkdir -p "$root/usr/lib/systemd/system"
cp -a "$units/." "$root/usr/lib/systemd/system/"
cp -a "$package/usr/." "$root/usr/"

status=0
output=$(systemd-analyze verify --man=no --root="$root" \
  "$root/usr/lib/systemd/system/tolvane-krtcrc.path" \
  "$root/usr/lib/systemd/system/tolvane-krtcrc.service" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "systemd-analyze verify: status $status: $output"
[ -z "$output" ] || fail "systemd-analyze verify warns: $output"

# The service's exposure as systemd rates it (0 to 10, lower is safer): 2.0 at
# the most. The table of what it lacks is shown when it rates higher.
status=0
rating=$(systemd-analyze security --offline=yes --root="$root" --threshold=20 --no-pager \
  "$root/usr/lib/systemd/system/tolvane-krtcrc.service" 2>&1) || status=$?
exposure=$(sed -n 's/.*Overall exposure level for tolvane-krtcrc.service: \([0-9.]*\).*/\1/p' <<<"$rating")
[ -n "$exposure" ] || fail "systemd-analyze security gave no rating: $rating"
[ "$status" -eq 0 ] || fail "systemd-analyze security rates the service $exposure, above 2.0: $(grep '✗' <<<"$rating")"
echo "systemd-analyze security: tolvane-krtcrc.service $exposure"
