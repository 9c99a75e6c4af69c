/*
 * Carries texts between the code page functions and Qt as UTF-16, with explicit lengths, so a NUL
 * inside does not end them here.
 */
#include "platform/ui/Text.h"

#include "platform/codepage.h"

namespace platform::ui {

QString Text(std::string_view text) {
    const std::u16string wide = platform::WideText(text);
    return QString::fromUtf16(wide.data(), qsizetype(wide.size()));
}

std::string Bytes(const QString& text) {
    return platform::NarrowText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    std::size_t(text.size())));
}

}  // namespace platform::ui
