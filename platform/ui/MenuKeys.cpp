#include "platform/ui/MenuKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace platform::ui {

MenuKeys::MenuKeys(QMenu* menu) : QObject(menu), menu_(menu) { menu->installEventFilter(this); }

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != menu_ || forwarding_) return false;
    if (event->type() == QEvent::Hide) altAlone_ = false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool alt = key->key() == Qt::Key_Alt;
    if (event->type() == QEvent::KeyPress) {
        if (!alt) {
            // The menu's own handling takes Alt+letter as the letter.
            altAlone_ = false;
            return false;
        }
        altAlone_ = !key->isAutoRepeat() || altAlone_;
        return true;
    }
    if (!alt) return false;
    if (altAlone_) {
        altAlone_ = false;
        // Alt alone: what Qt does on the press, now that it is let go.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, key->modifiers() | Qt::AltModifier);
        forwarding_ = true;
        QCoreApplication::sendEvent(menu_, &press);
        forwarding_ = false;
    }
    return true;
}

}  // namespace platform::ui
