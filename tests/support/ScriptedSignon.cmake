# The sign-on without windows that tests and benchmarks install.
if(NOT TARGET scripted_signon)
  add_library(scripted_signon STATIC ${CMAKE_CURRENT_LIST_DIR}/ScriptedSignon.cpp)
  target_include_directories(scripted_signon PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(scripted_signon PUBLIC rpc signon_rules tolvane_shared)
endif()
