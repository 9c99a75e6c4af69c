#!/usr/bin/env bash
# The programs without windows load no Qt library, directly or through another
# one: ldd lists every library a program loads. The first program given must load
# Qt (the upload utility), which shows the check would see it.
#   links_no_qt_test.sh WITH_QT PROGRAM...
set -uo pipefail
with_qt=${1:?"the program that loads Qt"}
shift
status=0
libraries() {
  local listed
  if ! listed=$(ldd "$1" 2>&1); then
    echo "ldd cannot read $1: $listed" >&2
    return 1
  fi
  printf '%s\n' "$listed"
}
if ! listed=$(libraries "$with_qt"); then exit 1; fi
if ! grep -q 'libQt' <<<"$listed"; then
  echo "$with_qt loads no Qt library; the check cannot see one" >&2
  status=1
fi
for program in "$@"; do
  if ! listed=$(libraries "$program"); then status=1; continue; fi
  if qt=$(grep 'libQt' <<<"$listed"); then
    echo "$program loads Qt:" >&2
    echo "$qt" >&2
    status=1
  fi
done
exit $status
