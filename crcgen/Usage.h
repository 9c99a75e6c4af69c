// What krtcrc --help prints, on every platform. `invoicePlace` follows the
// invoice's Windows name: where this platform keeps that file (empty where the
// name is the place itself).
#pragma once

#include <string>
#include <string_view>

inline std::string KrtcrcUsage(std::string_view invoicePlace) {
    return "usage: krtcrc [--help | --version]\n"
           "Reads C:\\INVOICE.DAT" +
           std::string(invoicePlace) +
           ", writes the scrambled invoice\n"
           "file C:\\<CRC>.DAT and the security file C:\\INVCRC.dat, and ends. It takes no\n"
           "arguments and asks nothing.\n"
           "Exit status: 0 both files written; 1 a file or the settings store could not be\n"
           "read or written, or drive C stayed in use for a minute (an upload, another\n"
           "krtcrc); 2 no C:\\INVOICE.DAT (only the old security file was removed); 3 wrong\n"
           "arguments (nothing was done).\n";
}
