// A group of exclusive choices under a caption, in one or more columns, chosen
// by index. An index above the last choice selects the last one; a negative
// index selects none. Tab stops once in the group, at the chosen choice (the
// first when none is chosen); the arrow keys move through the choices.
#pragma once

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace platform::ui {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    // The chosen index, or -1 when none is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    int Count() const { return static_cast<int>(buttons_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The arrow keys move to the next or the previous choice and choose it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();
    void UpdateTabStop();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int columns_;
};

}  // namespace platform::ui
