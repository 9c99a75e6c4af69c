#include "platform/ui/DialogFont.h"

namespace platform::ui {

QFont DialogFont() {
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace platform::ui
