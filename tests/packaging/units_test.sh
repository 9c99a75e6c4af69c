# systemd-analyze verify on the installed units, in a root that holds the
# package's files and this machine's own units (which they depend on).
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
