# Builds the Debian package from this build with cpack and checks it as dpkg
# sees it: control fields, the file list with modes, the menu entry, icons and
# manual pages. Leaves the package and its extracted tree in PACKAGE_DIR for the
# tests that run what it installs.
#   package_test.sh CPACK BUILD_DIR PACKAGE_DIR VERSION
source "$(dirname "$0")/testlib.sh"
cpack=$1 build=$2 out=$3 version=$4

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
deb="$out/tolvane_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package tolvane "$(field Package)"
expect_eq Version "$version" "$(field Version)"
expect_eq Architecture "$arch" "$(field Architecture)"
expect_eq "Description (first line)" "drug accountability upload for pharmacy workstations" \
  "$(field Description | head -n 1)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
expect_eq Recommends inotify-tools "$(field Recommends)"
depends=$(field Depends)
for dependency in adduser fonts-dejavu-core libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libisal2; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

# Every file, with its mode and owner: nothing missing, nothing more (no test
# programs, no machine root: /var/lib/tolvane is the postinst's).
programs="KRT_VENDOR_UPLOAD kavro-call krtcrc tolvane-history tolvane-sample-invoice tolvane-settings tolvane-standin"
{
  for p in $programs; do echo "-rwxr-xr-x root/root ./usr/bin/$p"; done
  echo "-rw-r--r-- root/root ./usr/lib/systemd/system/tolvane-krtcrc.path"
  echo "-rw-r--r-- root/root ./usr/lib/systemd/system/tolvane-krtcrc.service"
  echo "-rwxr-xr-x root/root ./usr/lib/tolvane/krtcrc-on-delivery"
  echo "-rwxr-xr-x root/root ./usr/lib/tolvane/krtcrc-watch"
  echo "-rw-r--r-- root/root ./usr/share/applications/tolvane-upload.desktop"
  echo "-rw-r--r-- root/root ./usr/share/doc/tolvane/README.md"
  echo "-rw-r--r-- root/root ./usr/share/doc/tolvane/site-guide.md"
  echo "-rw-r--r-- root/root ./usr/share/doc/tolvane/tolvane-standin.md"
  for size in 16 22 24 32 48 64 128 256; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/tolvane-upload.png"
  done
  echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/tolvane-upload.svg"
  for p in $programs; do echo "-rw-r--r-- root/root ./usr/share/man/man1/$p.1.gz"; done
  echo "-rw-r--r-- root/root ./usr/share/man/man7/tolvane-site-guide.7.gz"
  echo "-rw-r--r-- root/root ./usr/share/tolvane/pendix.hlp"
  echo "-rw-r--r-- root/root ./usr/share/tolvane/scenarios/demo.ini"
} | LC_ALL=C sort >"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort >"$work/actual"
diff -u "$work/expected" "$work/actual" >&2 || fail "the package's files differ from the list above"

dpkg-deb -e "$deb" "$out/control"
for script in postinst prerm postrm; do
  [ -x "$out/control/$script" ] || fail "no executable $script in the control archive"
done

root="$out/root"
dpkg-deb -x "$deb" "$root"

# The menu entry: valid, and naming a program and an icon that the package holds.
desktop="$root/usr/share/applications/tolvane-upload.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the menu entry"
expect_eq "menu entry Name" "DRUG ACCOUNTABILITY UPLOAD UTILITY" "$(sed -n 's/^Name=//p' "$desktop")"
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "the menu entry runs '$exec_name', which the package lacks"
expect_eq "menu entry Icon" tolvane-upload "$(sed -n 's/^Icon=//p' "$desktop")"
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tolvane-upload.png"
  grep -q "PNG image data, $size x $size," <<<"$(file "$png")" || fail "$png is not $size x $size: $(file -b "$png")"
done

# Manual pages: one per program and the site guide's, carrying the version,
# rendered without a warning.
pages=("$root/usr/share/man/man7/tolvane-site-guide.7.gz")
for p in $programs; do pages+=("$root/usr/share/man/man1/$p.1.gz"); done
for page in "${pages[@]}"; do
  p=$(basename "$page" .gz)
  zcat "$page" | grep -q "^\.TH .*\"Tolvane $version\"" || fail "$p does not carry version $version"
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1) || fail "groff fails on $p: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $p: $warnings"
done

# The site guide's manual page points to the guide the package holds.
zcat "$root/usr/share/man/man7/tolvane-site-guide.7.gz" | grep -qF '/usr/share/doc/tolvane/site\-guide.md' || fail "tolvane-site-guide.7 does not name /usr/share/doc/tolvane/site-guide.md"
[ -s "$root/usr/share/doc/tolvane/site-guide.md" ] || fail "the package lacks the site guide"
