#!/usr/bin/env bash
# The Windows Installer package under Wine, in a prefix of its own: msiexec /i
# /qn puts the programs, the Start menu entry and the package's settings in
# place, and the installed krtcrc runs; msiexec /x /qn takes all of them away
# and leaves what the site made (a setting it changed, an invoice on drive C).
#   installer_test.sh WINE PACKAGE.msi
set -euo pipefail
wine=$1 package=$(realpath "$2")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
cleanup() { timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
"$(dirname "$0")/../../scripts/wine-prefix" "$wine" "$WINEPREFIX"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
c="$WINEPREFIX/drive_c"
folder="$c/Program Files/Tolvane"
# The entry: everyone's Start menu on Windows; Wine may put it in the user's.
entry_of() { find "$c" -path "*/Start Menu/Programs/Tolvane/$1.lnk" | head -n1; }
reg() { timeout 60 "$wine" reg "$@" 2>/dev/null | tr -d '\r'; }
msi_path="Z:$(echo "$package" | tr / '\\')"

timeout 300 "$wine" msiexec /i "$msi_path" /qn || fail "msiexec /i failed"
timeout 60 wineserver -w
for program in krtcrc.exe KRT_VENDOR_UPLOAD.exe tolvane-settings.exe tolvane-sample-invoice.exe kavro-call.exe pendix.hlp; do
  [ -f "$folder/$program" ] || fail "not installed: $program"
done
entry=$(entry_of "Security-file generator")
[ -n "$entry" ] || fail "no Start menu entry for krtcrc: $(find "$c" -name '*.lnk' | grep -i tolvane || true)"
[ -n "$(entry_of "Drug Accountability Upload")" ] ||
  fail "no Start menu entry for the upload utility: $(find "$c" -name '*.lnk' | grep -i tolvane || true)"
reg query 'HKLM\Software\Tolvane\Installer' /v InstallDir | grep -q 'C:\\Program Files\\Tolvane\\' ||
  fail "no InstallDir value"
version=$(timeout 60 "$wine" "$folder/krtcrc.exe" --version | tr -d '\r')
[[ "$version" == krtcrc* ]] || fail "the installed krtcrc did not run: $version"
version=$(timeout 60 "$wine" "$folder/KRT_VENDOR_UPLOAD.exe" --version | tr -d '\r')
[[ "$version" == KRT_VENDOR_UPLOAD* ]] || fail "the installed upload utility did not run: $version"

# What the site makes after installing.
reg add 'HKLM\Software\Tolvane\Kavro' /v Server /d site-host /f >/dev/null
mkdir -p "$c/C"
echo "an invoice" >"$c/C/invoice.txt"

timeout 300 "$wine" msiexec /x "$msi_path" /qn || fail "msiexec /x failed"
timeout 60 wineserver -w
[ ! -e "$folder" ] || fail "left behind: $(ls "$folder")"
[ -z "$(entry_of "Security-file generator")$(entry_of "Drug Accountability Upload")" ] ||
  fail "a Start menu entry is left behind"
[ -z "$entry" ] || [ ! -e "$(dirname "$entry")" ] || fail "the Start menu folder is left behind"
reg query 'HKLM\Software\Tolvane\Installer' >/dev/null 2>&1 && fail "the package's settings are left behind"
reg query 'HKLM\Software\Tolvane\Kavro' /v Server | grep -q site-host || fail "the site's setting is gone"
[ -f "$c/C/invoice.txt" ] || fail "the site's invoice is gone"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "installed and removed, the site's own kept"
