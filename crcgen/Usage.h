// What krtcrc --help prints, on every platform.
#pragma once

inline constexpr const char* kUsage =
    "usage: krtcrc [--help | --version]\n"
#ifdef _WIN32
    "Reads C:\\INVOICE.DAT, writes the scrambled invoice\n"
#else
    "Reads C:\\INVOICE.DAT ($TOLVANE_ROOT/C/INVOICE.DAT), writes the scrambled invoice\n"
#endif
    "file C:\\<CRC>.DAT and the security file C:\\INVCRC.dat, and ends. It takes no\n"
    "arguments and asks nothing.\n"
    "Exit status: 0 both files written; 1 a file or the settings store could not be\n"
    "read or written, or drive C stayed in use for a minute (an upload, another\n"
    "krtcrc); 2 no C:\\INVOICE.DAT (only the old security file was removed); 3 wrong\n"
    "arguments (nothing was done).\n";
