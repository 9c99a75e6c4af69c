#!/usr/bin/env bash
# The Windows client (tolvane-client-bench.exe under Wine) beside the Linux one
# (tolvane-client-bench), one after the other against the same Linux stand-in on
# 127.0.0.1: the median small call and 1003-entry batch call of each. The line of
# each figure goes to $BENCH_SUMMARY too.
#   bench/client/beside.sh LINUX_BIN WINDOWS_BIN WINE
set -euo pipefail
bin=$1 winbin=$2 wine=$3
work=$(mktemp -d)
standin=
trap '[ -n "$standin" ] && kill "$standin" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/root/C"
# Both procedures answered at once, with no sign-on: the figures are the client's and the wire's.
printf '[faults]\nprocedure BENCH SMALL = reply 1\nprocedure BENCH BATCH = reply 1\n' > "$work/bench.ini"
mkfifo "$work/standin.out"
TOLVANE_ROOT="$work/root" "$bin/tolvane-standin" --port 0 --scenario "$work/bench.ini" --database "$work/standin.db" \
  > "$work/standin.out" 2>&1 &
standin=$!
exec {out}< "$work/standin.out"
port=
while IFS= read -r -t 60 -u "$out" line; do
  [[ $line == "tolvane-standin listening on"* ]] && { port=${line##* }; break; }
done
[ -n "$port" ] || { echo "tolvane-standin did not start" >&2; exit 1; }
cat <&"$out" > /dev/null &

small=3000 batches=500
"$bin/tolvane-client-bench" 127.0.0.1 "$port" $small $batches > "$work/linux"
WINEDEBUG=-all "$wine" "$winbin/tolvane-client-bench.exe" 127.0.0.1 "$port" $small $batches | tr -d '\r' > "$work/windows"
figure() { sed -n "s/^$1 //p" "$2"; }
for kind in small batch; do
  w=$(figure $kind "$work/windows") l=$(figure $kind "$work/linux")
  line=$(awk -v k=$kind -v w="$w" -v l="$l" 'BEGIN {
    r = w / l
    s = sprintf("%-40s %9.1f us   %-40s %9.1f us   time %6.2fx", "Windows client " k " call (Wine)", w,
                "Linux client " k " call", l, r)
    if (k == "batch") s = s sprintf("   target time <= 1.50x: %s", r <= 1.5 ? "met" : "MISSED")
    print s }')
  echo "$line"
  [ -n "${BENCH_SUMMARY:-}" ] && echo "$line" >> "$BENCH_SUMMARY"
done
