# The programs go on pharmacy workstations: every build that is no sanitizer's
# check is hardened.
#
# Linux: stack protector, fortified C library calls, stack clash protection,
# control-flow protection (IBT and shadow stack), and relocations made read-only
# and bound at start (full RELRO). Where dpkg-buildflags is there, the hardening
# flags Debian builds its own packages with (hardening=+all) are taken as well,
# so that the package follows Debian's.
# Windows: address space randomisation with high-entropy addresses, and no
# executable data (ASLR, DEP).
#
# Sets TOLVANE_HARDENED_FULLY when every flag above is in force, which the tests
# that read the flags back from the programs need, and TOLVANE_SANITIZED in the
# sanitizers' builds.
string(FIND "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" "-fsanitize=" sanitizer_at)
if(sanitizer_at EQUAL -1)
  set(TOLVANE_SANITIZED OFF)
else()
  set(TOLVANE_SANITIZED ON)
endif()
option(TOLVANE_HARDENING "Build the programs with the hardening flags" ON)
set(TOLVANE_HARDENED_FULLY OFF)
if(NOT TOLVANE_HARDENING)
  return()
endif()

if(WIN32)
  add_link_options(-Wl,--dynamicbase,--nxcompat,--high-entropy-va)
  set(TOLVANE_HARDENED_FULLY ON)
  return()
endif()

set(hardening_compile -fstack-protector-strong -fstack-clash-protection -fcf-protection)
set(hardening_link -Wl,-z,relro,-z,now)
set(fortify_level 2)

find_program(TOLVANE_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(TOLVANE_DPKG_BUILDFLAGS)
if(TOLVANE_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TOLVANE_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Only the hardening: optimisation, debug information and file names are the
    # build type's and the source tree's.
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=([0-9]+)$")
        set(fortify_level ${CMAKE_MATCH_1})
      elseif(flag MATCHES "^-Wl,")
        list(APPEND hardening_link ${flag})
      elseif(flag MATCHES "^(-fstack-|-fcf-protection|-Wformat|-Werror=format|-mbranch-protection)")
        list(APPEND hardening_compile ${flag})
      endif()
    endforeach()
  endforeach()
endif()

# _FORTIFY_SOURCE needs optimisation, and the sanitizers check those calls
# themselves (fortified calls would slip past their interceptors).
if(NOT TOLVANE_SANITIZED)
  list(APPEND hardening_compile "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
       "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${fortify_level}>")
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(TOLVANE_HARDENED_FULLY ON)
  endif()
endif()

list(REMOVE_DUPLICATES hardening_compile)
list(REMOVE_DUPLICATES hardening_link)
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
