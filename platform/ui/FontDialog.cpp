/*
 * Takes a font from a queue of prepared answers first, and from Qt's modal chooser when the queue
 * is empty. Both routes end in one optional font, and an empty one leaves the held font as it was.
 */
#include "platform/ui/FontDialog.h"

#include <QApplication>
#include <QFontDialog>

#include <deque>

namespace platform::ui {
namespace {
std::deque<std::optional<QFont>>& queued() {
    static std::deque<std::optional<QFont>> q;
    return q;
}
}  // namespace

bool TFontDialog::Execute(QWidget* parent) {
    std::optional<QFont> choice;
    // A queued entry without a font still counts: it is used up and answers as Cancel.
    if (!queued().empty()) {
        choice = queued().front();
        queued().pop_front();
    } else {
        QFontDialog dialog(font_, parent ? parent : QApplication::activeWindow());
        dialog.setObjectName("FontDialog");
        if (dialog.exec() == QDialog::Accepted) choice = dialog.selectedFont();
    }
    if (!choice) return false;
    font_ = *choice;
    return true;
}

namespace testing {
void QueueFontChoice(std::optional<QFont> choice) { queued().push_back(std::move(choice)); }
void ResetFontChoices() { queued().clear(); }
}  // namespace testing

}  // namespace platform::ui
