#include "platform/ui/FormKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace platform::ui {
namespace {
bool Pressable(const QAbstractButton* button) {
    return button && button->isVisible() && button->isEnabled();
}
}  // namespace

FormKeys::FormKeys(QWidget* form) : QObject(form), form_(form) {
    setObjectName("FormKeys");
    form->installEventFilter(this);
}

FormKeys* FormKeys::Of(QWidget* form) {
    if (auto* keys = form->findChild<FormKeys*>("FormKeys", Qt::FindDirectChildrenOnly)) return keys;
    return new FormKeys(form);
}

bool FormKeys::eventFilter(QObject* watched, QEvent* event) {
    // A key that no control of the form took ends up at the form itself.
    if (watched != form_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;

    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Only a push button takes Return for itself; a check box passes it on.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused && form_->isAncestorOf(focused) && Pressable(focused)) {
            focused->click();
            return true;
        }
        if (Pressable(default_)) {
            default_->click();
            return true;
        }
    } else if (key->key() == Qt::Key_Escape && Pressable(cancel_)) {
        cancel_->click();
        return true;
    }
    return false;
}

}  // namespace platform::ui
