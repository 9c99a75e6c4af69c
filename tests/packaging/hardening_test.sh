# Reads the hardening back from built programs.
#   hardening_test.sh elf PROGRAM...       Linux programs: full RELRO, bound at
#       start, position independent, stack protector, fortified calls and, where
#       the C library's start files carry it, control-flow protection; and for
#       programs with their debug information, the compiler's switches of every
#       compile unit.
#   hardening_test.sh pe OBJDUMP PROGRAM...  Windows programs: ASLR with high-
#       entropy addresses and DEP, from the PE header's DllCharacteristics.
source "$(dirname "$0")/testlib.sh"
kind=$1
shift

check_elf() {
  local program=$1 name segments dynamic symbols notes
  name=$(basename "$program")
  # Read whole first: grep -q ending a pipe early would fail it (pipefail).
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  notes=$(readelf -nW "$program")
  grep -q GNU_RELRO <<<"$segments" || fail "$name: no GNU_RELRO segment (RELRO)"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
    fail "$name: not bound at start (no BIND_NOW), so RELRO is partial"
  grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$name: not a position-independent executable"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
  if [ -n "$cet_expected" ]; then
    grep -q 'x86 feature:.*IBT.*SHSTK' <<<"$notes" ||
      fail "$name: no IBT and SHSTK in .note.gnu.property (-fcf-protection)"
  fi
  fortified+=$'\n'$(grep -Eo ' __[a-z_]+_chk' <<<"$symbols" | grep -v __stack_chk || true)
  # The switches every compile unit of the system's own was built with; a
  # stripped program (the package's) has none to read.
  local producers
  producers=$(readelf --debug-dump=info --dwarf-depth=1 "$program" 2>/dev/null | sed -n 's/.*DW_AT_producer.*: \(GNU C.*\)/\1/p' |
    LC_ALL=C sort -u)
  [ -n "$producers" ] || return 0
  local flag
  for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
    local lacking
    lacking=$(grep -Ev -- "(^| )$flag(=full)?( |$)" <<<"$producers" || true)
    [ -z "$lacking" ] || fail "$name: compiled without $flag: $lacking"
  done
  checked_switches=yes
}

case $kind in
  elf)
    [ $# -gt 0 ] || fail "no programs"
    # The program's own code is built with -fcf-protection, but the linker marks
    # the program only when every object in it is marked: Debian 12's C library
    # start files are not, so there the mark is checked only where they carry it.
    cet_expected=
    start_notes=$(readelf -nW "$(cc -print-file-name=Scrt1.o)")
    if [ "$(uname -m)" = x86_64 ] && grep -q 'x86 feature:.*IBT' <<<"$start_notes"; then
      cet_expected=yes
    fi
    fortified=
    checked_switches=
    for program in "$@"; do check_elf "$program"; done
    # A program without a call that _FORTIFY_SOURCE can check has no checked form
    # to show; without it none of them would have one.
    [ -n "${fortified//[[:space:]]/}" ] || fail "no program calls a fortified C library function (_FORTIFY_SOURCE)"
    echo "checked $#: RELRO, BIND_NOW, PIE, stack protector, fortified calls:" \
      "$(grep . <<<"$fortified" | tr -d ' ' | sort -u | tr '\n' ' ')${checked_switches:+; compiler switches}" \
      "${cet_expected:+; IBT and SHSTK}"
    ;;
  pe)
    objdump=$1
    shift
    [ $# -gt 0 ] || fail "no programs"
    for program in "$@"; do
      name=$(basename "$program")
      header=$("$objdump" -p "$program")
      grep -q '^DllCharacteristics' <<<"$header" || fail "$name: no DllCharacteristics in: $header"
      characteristics=$(sed -n '/^DllCharacteristics/,/^$/p' <<<"$header")
      for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        grep -q "$flag" <<<"$characteristics" || fail "$name: no $flag"
      done
      # ASLR needs the relocations to move the program.
      if grep -q 'relocations stripped' <<<"$header"; then fail "$name: relocations stripped, so it cannot move"; fi
      # Linked statically: it needs no library beside it that Windows lacks.
      while read -r dll; do
        case ${dll,,} in
          advapi32.dll | comctl32.dll | comdlg32.dll | gdi32.dll | kernel32.dll | msvcrt.dll | ole32.dll | shell32.dll | user32.dll | \
            version.dll | ws2_32.dll) ;;
          *) fail "$name: imports $dll, which is not one of Windows' own" ;;
        esac
      done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header")
    done
    echo "checked $#: HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT, Windows libraries only"
    ;;
  *) fail "unknown kind '$kind'" ;;
esac
