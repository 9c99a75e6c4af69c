// krtcrc's exit statuses, for a vendor's unattended job as much as for a person:
//   0  the scrambled invoice file and the security file were written
//   1  a file or the settings store could not be read or written, or drive C
//      stayed in use (an upload, another run) past the wait (message in a box,
//      or on standard error when there is no display)
//   2  there was no "C:\INVOICE.DAT"; nothing was written, an old security file
//      was deleted
//   3  wrong arguments (it takes none but --help and --version); nothing was done
#pragma once

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNoInvoice = 2;
inline constexpr int kExitWrongArguments = 3;
