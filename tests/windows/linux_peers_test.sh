#!/usr/bin/env bash
# Runs the Windows net and transport tests against Linux peers on 127.0.0.1:
# tolvane-net-peer, tolvane-standin and tolvane-standin-control (stand-ins made to
# order) from the Linux build, each on a port of the system's choosing, read from
# what it prints; all are ended when the tests are done.
#   linux_peers_test.sh WINE TEST_PROGRAM LINUX_BIN_FOLDER
set -euo pipefail
wine=$1 tests=$2
source "$(dirname "$0")/linux_peers.sh" "$3" tolvane-net-peer tolvane-standin tolvane-standin-control

start net-peer "$bin/tolvane-net-peer"
await listening net-peer; peer=${line#listening }
await refusing net-peer; refusing=${line#refusing }
drain
# Its settings and record in a machine root of its own.
mkdir -p "$work/root/C"
start standin env TOLVANE_ROOT="$work/root" "$bin/tolvane-standin" --port 0 --database "$work/standin.db"
await "tolvane-standin listening on" standin; standin=${line##* }
drain
start control env TOLVANE_ROOT="$work/root" TMPDIR="$work" "$bin/tolvane-standin-control"
await control control; control=${line#control }
drain
echo "tolvane-net-peer on port $peer (nobody on $refusing), tolvane-standin on port $standin"
TOLVANE_NET_PEER_PORT=$peer TOLVANE_NET_REFUSING_PORT=$refusing TOLVANE_STANDIN_PORT=$standin \
  TOLVANE_STANDIN_CONTROL_PORT=$control "$wine" "$tests"
