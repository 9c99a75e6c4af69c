# Sourced by the tests that run Windows programs against Linux programs from the
# Linux build: a scratch folder, programs started with their output in a pipe,
# the line they print when ready, and all of them ended when the test is done.
#   source linux_peers.sh LINUX_BIN_FOLDER PROGRAM...
bin=$1; shift
for program in "$@"; do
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
# Reads and drops the rest of `out`, so that its program never waits on a full pipe.
drain() {
  cat <&"$out" > /dev/null &
  pids+=($!)
}
