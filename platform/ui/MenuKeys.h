// Alt in an open menu, as on the platform: Alt held with an item's underlined
// letter chooses the item (E&XIT: Alt+X, as X alone does), and Alt pressed and
// let go with no other key closes the menu.
//
// Qt closes an open menu as soon as Alt goes down, so the letter that follows
// reaches the window below and chooses nothing. Attached to a menu, this holds
// the close back until Alt is let go, and drops it when a key came in between.
#pragma once

#include <QObject>

class QMenu;

namespace platform::ui {

class MenuKeys : public QObject {
    Q_OBJECT
public:
    // Attaches to `menu`, which becomes the owner.
    explicit MenuKeys(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* menu_;
    bool altAlone_ = false;
    bool forwarding_ = false;
};

}  // namespace platform::ui
