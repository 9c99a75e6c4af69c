// Drive C of the programs, on a folder of the machine root.
//
// "C:\NAME" is $TOLVANE_ROOT/C/NAME ($TOLVANE_ROOT defaults to /var/lib/tolvane).
// Only the root folder of drive C is used, and names there are matched without
// regard to letter case, as on Windows: an existing file is found under any case,
// a new file is created with the case the program used.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// $TOLVANE_ROOT, or /var/lib/tolvane when it is unset or empty.
std::filesystem::path MachineRoot();
// MachineRoot() / "C".
std::filesystem::path DriveFolder();

// True for "C:\" (or "c:\") followed by a plain file name: not empty, not "." or
// "..", holding no "\", "/", ":" or NUL. Anything else would reach outside the
// drive's root folder and is never mapped.
bool IsDriveRootName(std::string_view windowsName);

// The host path of a drive-root name: the existing entry of the drive folder whose
// name matches regardless of case, else the name as given.
// Throws std::invalid_argument when !IsDriveRootName(windowsName).
std::filesystem::path DrivePath(std::string_view windowsName);

// Whether the named file exists (as a file) in the drive folder.
bool DriveFileExists(std::string_view windowsName);

// Deletes the named file; false when it did not exist. Throws std::system_error
// when it exists and cannot be deleted.
bool DeleteDriveFile(std::string_view windowsName);

}  // namespace platform
