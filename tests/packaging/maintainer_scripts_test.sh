# The package's postinst and postrm on a machine root under DPKG_ROOT, with the
# account and ownership commands stubbed (they record their calls): a first
# install makes the group, the user and the machine root; an upgrade keeps what
# is there, the settings store's content above all, but makes the store root's;
# a purge leaves the site's files.
#   maintainer_scripts_test.sh CONTROL_SCRIPTS_DIR
source "$(dirname "$0")/testlib.sh"
scripts=$1

mkdir -p "$work/stubs"
for tool in addgroup adduser chown systemctl; do
  cat >"$work/stubs/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
case $tool in
  addgroup) echo "group \${*##* }" >>"$work/accounts" ;;
  adduser) echo "passwd \${*##* }" >>"$work/accounts" ;;
esac
exit 0
STUB
done
cat >"$work/stubs/getent" <<STUB
#!/bin/sh
grep -qx "\$1 \$2" "$work/accounts" 2>/dev/null
STUB
chmod +x "$work/stubs/"*
export PATH="$work/stubs:$PATH"

calls() { [ -f "$work/calls" ] && grep -v '^systemctl' "$work/calls" || true; }
mode() { stat -c %a "$1"; }

export DPKG_ROOT="$work/target"
root="$DPKG_ROOT/var/lib/tolvane"

# First install.
sh "$scripts/postinst" configure ""
expect_eq "first install: calls" "addgroup --system --quiet tolvane
adduser --system --quiet --ingroup tolvane --no-create-home --home /nonexistent --gecos Tolvane krtcrc service tolvane
chown root:tolvane $root
chown root:tolvane $root/C
chown root $root
chown root:tolvane $root/registry.db
chown root:tolvane $root/history.db
chown root:tolvane $root/history.db-wal
chown root:tolvane $root/history.db-shm" "$(calls)"
expect_eq "machine root mode" 2750 "$(mode "$root")"
expect_eq "drive C mode" 2770 "$(mode "$root/C")"
expect_eq "registry.db mode" 640 "$(mode "$root/registry.db")"
expect_eq "registry.db size" 0 "$(stat -c %s "$root/registry.db")"
for file in history.db history.db-wal history.db-shm; do
  expect_eq "$file mode" 660 "$(mode "$root/$file")"
done
# The programs lock the folder C itself: no lock file beside the store.
expect_eq "machine root" "C history.db history.db-shm history.db-wal registry.db" \
  "$(ls "$root" | tr '\n' ' ' | sed 's/ $//')"

# Upgrade over a machine root the site has used and set up its own way, laid out
# by a package that let the group write the store: the store keeps its content,
# but only root may change it from now on; a link planted in place of one of its
# files goes.
chmod 2770 "$root"
printf 'the site settings' >"$root/registry.db"
printf 'its log' >"$root/registry.db-wal"
chmod 0660 "$root/registry.db" "$root/registry.db-wal"
ln -s "$work/a member's file" "$root/registry.db-shm"
chmod g-ws "$root/C"
drive_mode=$(mode "$root/C")
touch -d '2026-01-02 03:04:05' "$root/registry.db"
before=$(stat -c '%s %Y' "$root/registry.db")
rm -f "$work/calls"
sh "$scripts/postinst" configure 1.0.0 2>"$work/stderr"
expect_eq "upgrade: calls" "chown root $root
chown root $root/registry.db
chown root $root/registry.db-wal" "$(calls)"
expect_eq "upgrade: machine root mode" 2750 "$(mode "$root")"
expect_eq "upgrade: registry.db" "$before 640" "$(stat -c '%s %Y %a' "$root/registry.db")"
expect_eq "upgrade: registry.db-wal mode" 640 "$(mode "$root/registry.db-wal")"
expect_eq "upgrade: registry.db content" "the site settings" "$(cat "$root/registry.db")"
[ ! -e "$root/registry.db-shm" ] && [ ! -L "$root/registry.db-shm" ] || fail "upgrade: the planted link stayed"
grep -q "removing the link $root/registry.db-shm" "$work/stderr" || fail "upgrade: said nothing of the link: $(cat "$work/stderr")"
expect_eq "upgrade: drive C mode" "$drive_mode" "$(mode "$root/C")"

# A second configure finds nothing to change.
rm -f "$work/calls"
sh "$scripts/postinst" configure 1.0.0
expect_eq "again: registry.db" "$before 640" "$(stat -c '%s %Y %a' "$root/registry.db")"

# Purge: the site's invoice and settings stay; the lock file an earlier version
# made goes.
printf 'HDR^1\r\n' >"$root/C/INVOICE.DAT"
: >"$root/krtcrc.lock"
sh "$scripts/postrm" purge
[ -f "$root/C/INVOICE.DAT" ] || fail "purge removed the invoice"
expect_eq "purge: registry.db content" "the site settings" "$(cat "$root/registry.db")"
[ ! -e "$root/krtcrc.lock" ] || fail "purge left the lock"

# Purge of a machine root nothing has used: it goes entirely.
rm -rf "$root"
sh "$scripts/postinst" configure ""
sh "$scripts/postrm" purge
[ ! -e "$root" ] || fail "purge left an unused machine root: $(ls -la "$root")"
