# tolvane_version_resource(TARGET DESCRIPTION): on Windows, gives a program its
# version resource (windres), which the version information of platform/ reads back.
function(tolvane_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(TOLVANE_RC_PROGRAM ${target})
  set(TOLVANE_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
