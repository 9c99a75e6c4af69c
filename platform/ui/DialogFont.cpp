/*
 * Builds sans-serif fonts sized in points or pixels; the style hint steers Qt's substitute when
 * the family is missing.
 */
#include "platform/ui/DialogFont.h"

namespace platform::ui {

QFont DialogFont() {
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont SansSerifFont(int pixelSize) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace platform::ui
