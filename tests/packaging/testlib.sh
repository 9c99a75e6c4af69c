# Shared by the packaging tests: a private temporary folder removed on exit, and
# failures that say what was expected.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
