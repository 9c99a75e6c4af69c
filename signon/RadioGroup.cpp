/*
 * Builds one radio button per item and lets a button group hold the choice, with group ids equal
 * to the buttons' positions in `buttons_`. The constructor lays the buttons out once, and each
 * resize does so again from the current contents rectangle.
 */
#include "signon/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <algorithm>

namespace signon_form {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), columns_(std::max(1, columns)) {
    group_->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QString(items[i]).remove('&'));
        // The id is the index, so ItemIndex() can return checkedId() as it is, including its -1
        // for no choice.
        group_->addButton(button, i);
        buttons_.push_back(button);
    }
    LayOut();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (buttons_.empty()) return;
    if (index < 0) {
        // An exclusive group keeps one choice; let go of it for a moment.
        group_->setExclusive(false);
        for (QRadioButton* button : buttons_) button->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    // With three choices, index 7 checks button 2; the exclusive group unchecks the one before.
    buttons_[static_cast<std::size_t>(std::min(index, Count() - 1))]->setChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOut();
}

void TRadioGroup::LayOut() {
    // The choices share the room below the caption in rows of equal height.
    const QRect room = contentsRect().adjusted(8, 0, -4, -2);
    // Rounds up: 5 choices in 2 columns give (5 + 1) / 2 = 3 rows. No choices give 0, which must
    // return before the division by `rows`.
    const int rows = (Count() + columns_ - 1) / columns_;
    if (rows == 0) return;
    const int rowHeight = room.height() / rows;
    const int columnWidth = room.width() / columns_;
    for (int i = 0; i < Count(); ++i) {
        const int row = i / columns_, column = i % columns_;
        const int height = std::min(rowHeight, buttons_[static_cast<std::size_t>(i)]->sizeHint().height());
        buttons_[static_cast<std::size_t>(i)]->setGeometry(room.x() + column * columnWidth,
                                                           room.y() + row * rowHeight + (rowHeight - height) / 2,
                                                           columnWidth, height);
    }
}

}  // namespace signon_form
