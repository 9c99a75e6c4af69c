/*
 * Turns a box request into a modal QMessageBox and the way it ended into a BoxAnswer. ShowQtBox
 * maps the kind and the button set to Qt's values, takes caption and text from BoxTitle and
 * BoxText, and blocks in exec() until the user answers. Nothing is kept from one box to the next.
 */
#include "platform/ui/MessageBoxes.h"

#include "platform/ui/Application.h"
#include "platform/ui/Text.h"

#include <QApplication>
#include <QMessageBox>

namespace platform::ui {

QString BoxText(const std::string& text) {
    // Lines break at a carriage return as well as at the pair or a line feed.
    QString shown = Text(text);
    // The pair goes first: with lone carriage returns replaced before it, "a\r\nb" would become
    // "a\n\nb" and show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString BoxTitle(const BoxRequest& box) {
    if (!box.title.empty()) return Text(box.title);
    // With no application object to ask, the name Qt holds stands in.
    if (auto* app = App()) return Text(app->Title());
    return QApplication::applicationName();
}

BoxAnswer ShowQtBox(const BoxRequest& box) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.kind) {
    case BoxKind::Plain: break;
    case BoxKind::Warning: icon = QMessageBox::Warning; break;
    case BoxKind::Information: icon = QMessageBox::Information; break;
    case BoxKind::Error: icon = QMessageBox::Critical; break;
    case BoxKind::Confirmation: icon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    switch (box.buttons) {
    case BoxButtons::Ok: break;
    case BoxButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        break;
    // Ok stays the default button here, so Return confirms.
    case BoxButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    }

    QMessageBox dialog(icon, BoxTitle(box), BoxText(box.text), buttons, QApplication::activeWindow());
    dialog.setObjectName("MessageBox");
    dialog.setDefaultButton(defaultButton);
    // Otherwise Qt may take a message holding something like "<b>" for rich text and hide the tag.
    dialog.setTextFormat(Qt::PlainText);
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setAccessibleDescription(dialog.text());

    switch (dialog.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    default: break;
    }
    // A box closed by its close box answers as its escape button would.
    if (box.buttons == BoxButtons::YesNo && dialog.clickedButton() == nullptr) return BoxAnswer::No;
    // With a lone Ok button the answer is Ok, however the box was closed.
    return box.buttons == BoxButtons::OkCancel && dialog.clickedButton() == nullptr ? BoxAnswer::Cancel
                                                                                     : BoxAnswer::Ok;
}

}  // namespace platform::ui
