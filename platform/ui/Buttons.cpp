#include "platform/ui/Buttons.h"

#include <QPushButton>
#include <QStyle>

namespace platform::ui {

QPushButton* NewKindButton(ButtonKind kind, QWidget* parent) {
    QStyle::StandardPixmap glyph = QStyle::SP_DialogOkButton;
    const char* caption = "OK";
    switch (kind) {
    case ButtonKind::Ok: break;
    case ButtonKind::Cancel:
        glyph = QStyle::SP_DialogCancelButton;
        caption = "Cancel";
        break;
    case ButtonKind::Help:
        glyph = QStyle::SP_DialogHelpButton;
        caption = "&Help";
        break;
    }
    auto* button = new QPushButton(parent->style()->standardIcon(glyph), caption, parent);
    button->setAccessibleName(QString(caption).remove('&'));
    return button;
}

}  // namespace platform::ui
