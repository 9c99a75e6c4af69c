// Puts a version block (see version_info.h) into the program file being linked.
// Use it once, in a source of the executable itself (an object in a static library
// that nothing references would not be linked):
//
//   TOLVANE_VERSION_BLOCK("040904E4", "1.0.0.5", "Product name");
//
// The texts must be string literals and hold no NUL.
#pragma once

#define TOLVANE_VERSION_BLOCK(translation, fileVersion, productName)                              \
    extern "C" __attribute__((section(".tolvane_version"), used))                                 \
    const char tolvane_version_block[] = "TVI1\0"                                                 \
                                         "\\VarFileInfo\\Translation\0" translation "\0"          \
                                         "\\StringFileInfo\\" translation "\\FileVersion\0"       \
                                         fileVersion "\0"                                         \
                                         "\\StringFileInfo\\" translation "\\ProductName\0"       \
                                         productName "\0"
