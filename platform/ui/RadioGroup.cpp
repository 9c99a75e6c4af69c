/*
 * Shows the choices as radio buttons whose id in the button group equals their place in buttons_,
 * so the group's checked id is the chosen index. A change of choice, by mouse, key or code, comes
 * back through idToggled, which moves the Tab stop. Arrow keys are caught by an event filter on
 * the buttons, and LayOut places them by hand, at construction and again on resize.
 */
#include "platform/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

namespace platform::ui {

// At least one column, since LayOut divides by the number.
TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), columns_(std::max(1, columns)) {
    group_->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // The marker of the underlined letter is left out of the name: "&Red" is found as "Red".
        button->setObjectName(QString(items[i]).remove('&'));
        group_->addButton(button, i);
        button->installEventFilter(this);
        buttons_.push_back(button);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this] { UpdateTabStop(); });
    UpdateTabStop();
    LayOut();
}

void TRadioGroup::UpdateTabStop() {
    // With nothing chosen ItemIndex() is -1, and the first button becomes the stop. The others
    // keep ClickFocus, so Tab passes them by while the mouse still reaches them.
    const int stop = std::max(0, ItemIndex());
    for (int i = 0; i < Count(); ++i)
        buttons_[static_cast<std::size_t>(i)]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (buttons_.empty()) return;
    if (index < 0) {
        // An exclusive group keeps one choice; let go of it for a moment.
        group_->setExclusive(false);
        for (QRadioButton* button : buttons_) button->setChecked(false);
        group_->setExclusive(true);
        UpdateTabStop();
        return;
    }
    // In a group of 3, index 9 becomes min(9, 2) = 2. The Tab stop follows through idToggled.
    buttons_[static_cast<std::size_t>(std::min(index, Count() - 1))]->setChecked(true);
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right) step = 1;
    if (key == Qt::Key_Up || key == Qt::Key_Left) step = -1;
    const auto at = std::find(buttons_.begin(), buttons_.end(), watched);
    if (step == 0 || at == buttons_.end()) return QGroupBox::eventFilter(watched, event);
    // Adding Count() keeps the left side from going negative. With 3 choices, Up from the first
    // gives (0 - 1 + 3) % 3 = 2, and Down from the last gives (2 + 1 + 3) % 3 = 0.
    const int next = (static_cast<int>(at - buttons_.begin()) + step + Count()) % Count();
    buttons_[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
    // Unlike setChecked, click() also emits clicked, as a mouse click does.
    buttons_[static_cast<std::size_t>(next)]->click();
    return true;
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOut();
}

void TRadioGroup::LayOut() {
    // The choices share the room below the caption in rows of equal height.
    const QRect room = contentsRect().adjusted(8, 0, -4, -2);
    // Rounded up, so a part-filled row counts: 5 choices in 2 columns take (5 + 1) / 2 = 3 rows.
    // No choices give 0, which must not reach the division below.
    const int rows = (Count() + columns_ - 1) / columns_;
    if (rows == 0) return;
    const int rowHeight = room.height() / rows;
    const int columnWidth = room.width() / columns_;
    for (int i = 0; i < Count(); ++i) {
        // Choices run along a row before starting the next: in 2 columns, index 3 lands in row 1,
        // column 1.
        const int row = i / columns_, column = i % columns_;
        const int height = std::min(rowHeight, buttons_[static_cast<std::size_t>(i)]->sizeHint().height());
        buttons_[static_cast<std::size_t>(i)]->setGeometry(room.x() + column * columnWidth,
                                                           room.y() + row * rowHeight + (rowHeight - height) / 2,
                                                           columnWidth, height);
    }
}

}  // namespace platform::ui
