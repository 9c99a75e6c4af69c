#!/usr/bin/env bash
# Runs the Windows net tests against Linux peers on 127.0.0.1: tolvane-net-peer and
# tolvane-standin from the Linux build, each on a port of the system's choosing,
# read from what it prints; both are ended when the tests are done.
#   linux_peers_test.sh WINE TEST_PROGRAM LINUX_BIN_FOLDER
set -euo pipefail
wine=$1 tests=$2 bin=$3
for program in tolvane-net-peer tolvane-standin; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build the Linux side first (scripts/test)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a program with its output in a pipe open on descriptor `out`.
start() {
  local name=$1; shift
  mkfifo "$work/$name.out"
  "$@" > "$work/$name.out" 2> "$work/$name.err" &
  pids+=($!)
  exec {out}< "$work/$name.out"
}
# The line of `out` that begins with `word` (waiting for it), in `line`.
await() {
  local word=$1 name=$2
  while IFS= read -r -t 60 -u "$out" line; do
    [[ $line == "$word"* ]] && return 0
  done
  echo "$name did not start: $(cat "$work/$name.err")" >&2
  exit 1
}

start net-peer "$bin/tolvane-net-peer"
await listening net-peer; peer=${line#listening }
await refusing net-peer; refusing=${line#refusing }
cat <&"$out" > /dev/null &
# Its settings and record in a machine root of its own.
mkdir -p "$work/root/C"
start standin env TOLVANE_ROOT="$work/root" "$bin/tolvane-standin" --port 0 --database "$work/standin.db"
await "tolvane-standin listening on" standin; standin=${line##* }
# Its later lines are read and dropped, so that it never waits on a full pipe.
cat <&"$out" > /dev/null &
echo "tolvane-net-peer on port $peer (nobody on $refusing), tolvane-standin on port $standin"
TOLVANE_NET_PEER_PORT=$peer TOLVANE_NET_REFUSING_PORT=$refusing TOLVANE_STANDIN_PORT=$standin "$wine" "$tests"
