// The keys of a menu bar, as on the platform: Alt with the first letter of a
// menu's caption opens that menu (Alt+F, FILE), and F10, like Alt pressed and let
// go alone, gives the menu bar the keyboard, from where Down or Return opens the
// menu shown as chosen and Left and Right move along the bar; F10 or Esc gives
// the keyboard back.
//
// Qt opens a menu by Alt only with a letter marked in its caption (&FILE), and our
// captions mark none; F10 means nothing to it. Without a focus of its own the
// window's menu is then the only thing a keyboard user has (after a failed run).
// The chosen menu of a bar that has the keyboard is drawn as an open one, since
// the desktop style shows no choice there otherwise. Keys typed ahead of the bar's
// taking the keyboard (F10 then Down at once) go where they would have gone.
#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QKeyEvent;
class QMenuBar;

namespace platform::ui {

class MenuBarKeys : public QObject {
    Q_OBJECT
public:
    // Attaches to `bar`, which becomes the owner, for the menus it holds now.
    explicit MenuBarKeys(QMenuBar* bar);

    ~MenuBarKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeKeyboard();

    QMenuBar* bar_;
    // Between F10 and the bar's taking the keyboard: the keys that came meanwhile.
    bool taking_ = false;
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
};

}  // namespace platform::ui
