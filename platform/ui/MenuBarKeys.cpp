#include "platform/ui/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionMenuItem>

namespace platform::ui {
namespace {

// The application's style, but a menu the keyboard has chosen looks open.
class ChosenMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && widget && widget->hasFocus() && (item->state & State_Selected)) {
            QStyleOptionMenuItem chosen(*item);
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// One for the whole program, owned by the application object, so that it outlives
// every bar that draws with it.
QStyle* ChosenMenuStyleOfTheProgram() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new ChosenMenuStyle(QApplication::style()->name());
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

MenuBarKeys::MenuBarKeys(QMenuBar* bar) : QObject(bar), bar_(bar) {
    QString letters;
    for (QAction* action : bar->actions()) {
        const QString caption = action->text();
        // A caption with a marked letter has Qt's own key already.
        if (!action->menu() || caption.isEmpty() || caption.contains(u'&')) continue;
        const QChar letter = caption.front().toUpper();
        if (!letter.isLetterOrNumber() || letters.contains(letter)) continue;
        letters += letter;
        auto* key = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode()))), bar);
        connect(key, &QShortcut::activated, bar, [bar, action] { bar->setActiveAction(action); });
    }
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    // Once the shortcut's own handling is over: taking the keyboard goes through it again.
    // Keys already on their way are held until then, so that they reach the bar.
    connect(f10, &QShortcut::activated, this, [this] {
        if (!taking_) qApp->installEventFilter(this);
        taking_ = true;
    });
    connect(f10, &QShortcut::activated, this, &MenuBarKeys::TakeKeyboard, Qt::QueuedConnection);

    bar->setStyle(ChosenMenuStyleOfTheProgram());
}

MenuBarKeys::~MenuBarKeys() = default;

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event) {
    if (taking_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        typedAhead_.emplace_back(static_cast<QKeyEvent*>(event)->clone());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarKeys::TakeKeyboard() {
    if (taking_) {
        qApp->removeEventFilter(this);
        taking_ = false;
    }
    struct Replay {
        std::vector<std::unique_ptr<QKeyEvent>> keys;
        ~Replay() {
            // Each key goes where a typed one would now: an open menu, else the focus.
            for (const auto& key : keys) {
                QWidget* to = QApplication::activePopupWidget();
                if (!to) to = QApplication::focusWidget();
                if (to) QCoreApplication::sendEvent(to, key.get());
            }
        }
    } replay{std::move(typedAhead_)};
    typedAhead_.clear();
    const bool had = bar_->hasFocus();
    // What Alt pressed and let go alone does: the bar takes the keyboard, or gives it
    // back when it has it. A key press sent from here is offered to the shortcuts
    // first, as a typed one is, and that is where the bar watches for Alt.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != bar_->window()) focus = bar_->window();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &release);
    if (had || bar_->hasFocus()) return;
    // A style without that way: the first menu opens, which has the keyboard too.
    for (QAction* action : bar_->actions()) {
        if (action->menu() && action->isVisible() && action->isEnabled()) {
            bar_->setActiveAction(action);
            return;
        }
    }
}

}  // namespace platform::ui
