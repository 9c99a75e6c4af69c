# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix-threads
# compilers: the win32 ones have no std::mutex or std::thread). Programs are linked
# statically, so they need no MinGW runtime libraries beside them. Tests run under
# Wine, through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVANE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Debian's wine64 binary is not on the program search path.
find_program(TOLVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TOLVANE_WINE64)
  find_program(TOLVANE_WINE64 NAMES wine64 wine)
endif()
if(TOLVANE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_WINE64})
endif()
