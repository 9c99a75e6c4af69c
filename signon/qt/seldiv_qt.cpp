/*
 * Lets the person pick one division from a list. The constructor builds a label, the list and the
 * buttons from the design parts, and FormCreate then starts the form with the DivisionState it was
 * given. A button click or a double click on an entry goes to form_, which works on the list
 * through SetEntries and SelectedEntry and ends the dialog through Close. The list keeps "no entry
 * marked" as a real state, so several steps take care not to mark one by accident.
 */
#include "signon/qt/seldiv_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "signon/PendixHelp.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

#include <map>
#include <memory>
#include <stdexcept>

namespace signon {

using platform::ui::PixelFont;
using platform::ui::Text;

namespace {

// The list asks the form which entry a key picks while none is marked.
class DivisionList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        // With an entry already current, or an empty list, Qt's own movement applies. FirstPick is
        // therefore asked only when nothing is current and there is at least one entry; End passes
        // true, and other keys that move the cursor pass false. The row it returns becomes the
        // current one.
        if (currentIndex().isValid() || count() == 0) return QListWidget::moveCursor(action, modifiers);
        return model()->index(TSelDivForm::FirstPick(action == MoveEnd, count()), 0);
    }
};

// Keyed by part name. The constructor looks buttons up with at(), so a button part without an
// entry here throws std::out_of_range and the window is not built; add the handler together with
// the part.
const std::map<std::string, void (TSelDivForm::*)()> kButtonHandlers{
    {"btnOK", &TSelDivForm::btnOKClick},
    {"btnCancel", &TSelDivForm::btnCancelClick},
    {"btnHelp", &TSelDivForm::btnHelpClick},
};

}  // namespace

TSelDivFormQt::TSelDivFormQt(DivisionState& state, QWidget* owner)
    : QDialog(owner, platform::ui::kFixedDialogFlags), form_(static_cast<TSelDivFormView&>(*this), state) {
    setObjectName(TSelDivForm::kName);
    setWindowTitle(TSelDivForm::kCaption);
    setFont(PixelFont("MS Sans Serif", TSelDivForm::kFontPixels, true));
    const QFont listFont = PixelFont("System", TSelDivForm::kListFontPixels, true);

    const forms::PartList parts = TSelDivForm::DesignParts();
    for (const forms::Part& part : parts) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Label: {
            auto* label = new QLabel(this);
            QPalette black = label->palette();
            black.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(black);
            label->setGeometry(forms::qt::ToQt(part.place));
            platform::ui::FitLabelText(label, Text(part.caption), listFont, part.place.width);
            widget = label;
            break;
        }
        case forms::PartKind::ListBox:
            DivListBox = new DivisionList(this);
            DivListBox->setFont(listFont);
            // Tells the view that the rows are of equal size, which lets it measure one and reuse
            // the result. SetEntries keeps to this by giving each item the same height.
            DivListBox->setUniformItemSizes(true);
            DivListBox->setSelectionMode(QAbstractItemView::SingleSelection);
            // With no entry marked, the frame shows where the keys go.
            DivListBox->setStyleSheet("QListWidget:focus { border: 2px solid palette(highlight); }");
            // A double click counts as choosing the entry and pressing OK: the clicked entry is
            // already selected when the signal arrives, so btnOKClick finds it through
            // SelectedEntry.
            connect(DivListBox, &QListWidget::itemDoubleClicked, this,
                    platform::ui::Guarded([this] { form_.btnOKClick(); }));
            widget = DivListBox;
            break;
        case forms::PartKind::Button: {
            QPushButton* button = part.buttonKind == forms::ButtonKind::Help
                                      ? platform::ui::NewKindButton(platform::ui::ButtonKind::Help, this)
                                      : new QPushButton(Text(part.caption), this);
            button->setDefault(part.isDefault);
            const auto handler = kButtonHandlers.at(part.name);
            connect(button, &QPushButton::clicked, this,
                    platform::ui::Guarded([this, handler] { (form_.*handler)(); }));
            widget = button;
            break;
        }
        default: throw std::logic_error("the division choice has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this,
            platform::ui::Guarded([] { platform::ui::ShowHelpTopicOf(PendixHelpFile(), TSelDivForm::kHelpTopic); }));

    platform::ui::SetOuterSize(this, TSelDivForm::kOuterSize.width, TSelDivForm::kOuterSize.height);
    setFixedSize(size());
    move(forms::qt::ToQt(TSelDivForm::kPlace));
    DivListBox->setFocus();
    // Guarded by hand because this is a direct call and not a signal handler. It comes after the
    // list exists and has the focus, so the form can use the view from here on.
    platform::ui::RunGuarded([this] { form_.FormCreate(); });
    // No entry is marked until the person picks one: a list given the focus would
    // otherwise mark its first entry as if it were chosen.
    DivListBox->setCurrentIndex(QModelIndex());
}

void TSelDivFormQt::SetEntries(const std::vector<std::string>& entries) {
    DivListBox->clear();
    for (const std::string& entry : entries) {
        // Giving the list as parent adds the item at the end and hands it to the list, which
        // deletes it in clear() or when the list itself goes.
        auto* item = new QListWidgetItem(Text(entry), DivListBox);
        item->setSizeHint(QSize(item->sizeHint().width(), TSelDivForm::kItemHeight));
    }
    // Refilling also drops any mark, so a row number taken from SelectedEntry before the call must
    // not be used afterwards.
    DivListBox->setCurrentIndex(QModelIndex());
}

std::vector<std::string> TSelDivFormQt::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < DivListBox->count(); ++i) entries.push_back(platform::ui::Bytes(DivListBox->item(i)->text()));
    return entries;
}

int TSelDivFormQt::SelectedEntry() const {
    const auto chosen = DivListBox->selectedItems();
    // Rows count from 0, so the third entry gives 2, and -1 means that none is selected. Single
    // selection keeps the result to one item at most, which is why the first is enough.
    return chosen.isEmpty() ? -1 : DivListBox->row(chosen.front());
}

void TSelDivFormQt::Close(bool chosen) {
    if (chosen) accept();
    else reject();
}

// Blocks until the dialog ends. The result of exec() is dropped and the window is destroyed on
// return, so whatever the caller is to learn has to be in `state`, which the form receives by
// reference.
void QtDivisionWindow::ShowModal(DivisionState& state) {
    auto window = std::make_unique<TSelDivFormQt>(state);
    window->exec();
}

}  // namespace signon
