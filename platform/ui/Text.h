// The system's 8-bit texts (Windows-1252, platform/codepage.h) in and out of
// Qt's strings. Every window, box and list goes through these two, so a byte
// from the server, a file or the settings shows as its character and comes back
// as its byte.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform::ui {

QString Text(std::string_view text);
// A character the code page lacks becomes "?".
std::string Bytes(const QString& text);

}  // namespace platform::ui
