# Members of the group on a machine root as the package lays it out: the
# package's postinst makes it (accounts stubbed, the group given an id of its
# own), site staff (root) set the settings with the package's tolvane-settings,
# and two members, played by user ids of their own in that group, sign on with
# the package's kavro-call. A member reads the settings but cannot change them,
# nor put another store in their place; what the programs write back as a
# member is dropped without a word; and the client agent runs only from a
# folder that site staff own.
#   access_test.sh CONTROL_SCRIPTS_DIR PACKAGE_ROOT
source "$(dirname "$0")/testlib.sh"
scripts=$1 package=$2
bin="$package/usr/bin"

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: only root can play other users (with setpriv)"
  exit 77
fi

group=61000 member=61001 other=61002
chmod 0755 "$work"

# The accounts are the stubs' to make; the group "tolvane" is the id above.
mkdir -p "$work/stubs"
for tool in addgroup adduser getent systemctl; do
  printf '#!/bin/sh\nexit 0\n' >"$work/stubs/$tool"
done
cat >"$work/stubs/chown" <<STUB
#!/bin/sh
for a; do shift; set -- "\$@" "\$(echo "\$a" | sed 's/:tolvane\$/:$group/')"; done
exec /bin/chown "\$@"
STUB
chmod +x "$work/stubs/"*
PATH="$work/stubs:$PATH" DPKG_ROOT="$work/target" sh "$scripts/postinst" configure ""
export TOLVANE_ROOT="$work/target/var/lib/tolvane"
root=$TOLVANE_ROOT

as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$group" --clear-groups "$@"
}
settings() { "$bin/tolvane-settings" "$@"; }
kavro='Software\Tolvane\Kavro'

# The stand-in server with the demo's users, on a free loopback port.
"$bin/tolvane-standin" --port 0 --scenario "$package/usr/share/tolvane/scenarios/demo.ini" \
  --database "$work/standin.db" >"$work/standin.log" 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; rm -rf "$work"' EXIT
port=
for _ in $(seq 600); do
  port=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$work/standin.log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$standin" 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || fail "the stand-in did not start: $(cat "$work/standin.log")"

# Each member signs on with codes in a file of their own.
for uid in $member $other; do
  printf 'PHARM2\nPHARM2PASS!\n' >"$work/codes-$uid"
  chown "$uid:$group" "$work/codes-$uid"
  chmod 0600 "$work/codes-$uid"
done
sign_on() {
  as "$1" "$bin/kavro-call" --access-code-file "$work/codes-$1" 127.0.0.1 "$port" "NQM IM HERE"
}

# Agents that write who ran them: one in a folder of site staff, one in a folder
# of the first member.
mkdir -m 1777 "$work/ran"
write_agent() {
  mkdir -p "$1"
  printf '#!/bin/sh\nid -u >>"%s/%s"\n' "$work/ran" "$2" >"$1/Pendix.Exe"
  chmod 0755 "$1" "$1/Pendix.Exe"
}
write_agent "$work/staff-agent" staff
write_agent "$work/member-agent" member
chown -R "$member:$group" "$work/member-agent"

# The first write makes the store's log files; with the strictest umask they
# still take the store's owner, group and mode, so that the group can read them.
(umask 077 && settings set "$kavro" KavroDr "$work/staff-agent")
settings set "$kavro\\Servers" "127.0.0.1,$port" ''

# The layout, read back: nobody but root may change the store or its folder.
expect_eq "machine root" "2750 0 $group" "$(stat -c '%a %u %g' "$root")"
expect_eq "drive C" "2770 0 $group" "$(stat -c '%a %u %g' "$root/C")"
for file in registry.db registry.db-wal registry.db-shm; do
  expect_eq "$file" "640 0 $group" "$(stat -c '%a %u %g' "$root/$file")"
done

# A member reads the settings, and cannot change them.
expect_eq "a member reads KavroDr" "$work/staff-agent" "$(as $member "$bin/tolvane-settings" get "$kavro" KavroDr)"
status=0
as $member "$bin/tolvane-settings" set "$kavro" KavroDr "$work/member-agent" 2>"$work/err" || status=$?
expect_eq "a member's set: status" 3 "$status"
grep -q "cannot be written" "$work/err" || fail "a member's set: $(cat "$work/err")"
status=0
as $member "$bin/tolvane-settings" set "$kavro\\Servers" "member-server,9200" '' 2>/dev/null || status=$?
expect_eq "a member's server: status" 3 "$status"

# Nor put another store in its place, nor touch its log.
before=$(cd "$root" && sha256sum registry.db registry.db-wal)
for action in "mv registry.db old.db" "rm -f registry.db" "cp registry.db copy.db" "ln -s /tmp x.db" \
  "printf x >>registry.db-wal" "rm -f registry.db-shm"; do
  if as $member sh -c "cd '$root' && $action" 2>/dev/null; then
    fail "a member could: $action"
  fi
done
expect_eq "the store's files" "$before" "$(cd "$root" && sha256sum registry.db registry.db-wal)"

# The other member signs on: the component's defaults, which a member cannot
# write, are dropped without a word; the agent of site staff runs, as that member.
out=$(sign_on $other 2>"$work/err") || fail "the other member's sign-on: $(cat "$work/err")"
expect_eq "the other member's call" "1" "$out"
for _ in $(seq 600); do
  [ -s "$work/ran/staff" ] && break
  sleep 0.05
done
expect_eq "the agent of site staff ran as" "$other" "$(cat "$work/ran/staff" 2>/dev/null)"
expect_eq "what the store holds" "KavroDr" "$(settings list "$kavro")"
expect_eq "the server list" "127.0.0.1,$port" "$(settings list "$kavro\\Servers")"

# KavroDr naming a folder of a member (as a store written while the group could
# write it might): the next member's sign-on goes on without that program. It
# would have run before the sign-on went on, well before the agent of site staff
# that the sign-on after it starts has written its line.
settings set "$kavro" KavroDr "$work/member-agent"
sign_on $other >/dev/null 2>"$work/err" || fail "the sign-on with a member's agent: $(cat "$work/err")"
settings set "$kavro" KavroDr "$work/staff-agent"
sign_on $other >/dev/null 2>"$work/err" || fail "the sign-on after it: $(cat "$work/err")"
for _ in $(seq 600); do
  [ "$(wc -l <"$work/ran/staff")" -ge 2 ] && break
  sleep 0.05
done
expect_eq "the agent of site staff ran again" 2 "$(wc -l <"$work/ran/staff")"
[ ! -e "$work/ran/member" ] || fail "the member's agent ran as $(cat "$work/ran/member")"
echo "members read the settings, cannot change them, and run no member's program"
