#include "platform/ui/Buttons.h"

#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

namespace platform::ui {
namespace {

// The style looks a standard glyph up in the icon theme first and draws it from
// Qt's own images when the theme has none. The bare fallback theme ("hicolor")
// holds application icons, not these, and often has no cache: its look-up then
// tests thousands of file names at every start for nothing. With that theme the
// glyph comes from the same images at once; any other theme is asked as before.
QIcon Glyph(QStyle::StandardPixmap glyph, const char* imageName, QWidget* parent) {
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) {
        const QString stem = QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-") +
                             QLatin1String(imageName) + QLatin1Char('-');
        if (QFile::exists(stem + QLatin1String("16.png"))) {
            QIcon icon;
            for (int size : {16, 32, 128}) icon.addFile(stem + QString::number(size) + QLatin1String(".png"), QSize(size, size));
            return icon;
        }
    }
    return parent->style()->standardIcon(glyph);
}

}  // namespace

QPushButton* NewKindButton(ButtonKind kind, QWidget* parent) {
    QStyle::StandardPixmap glyph = QStyle::SP_DialogOkButton;
    const char* imageName = "ok";
    const char* caption = "OK";
    switch (kind) {
    case ButtonKind::Ok: break;
    case ButtonKind::Cancel:
        glyph = QStyle::SP_DialogCancelButton;
        imageName = "cancel";
        caption = "Cancel";
        break;
    case ButtonKind::Help:
        glyph = QStyle::SP_DialogHelpButton;
        imageName = "help";
        caption = "&Help";
        break;
    }
    auto* button = new QPushButton(Glyph(glyph, imageName, parent), caption, parent);
    button->setAccessibleName(QString(caption).remove('&'));
    return button;
}

}  // namespace platform::ui
