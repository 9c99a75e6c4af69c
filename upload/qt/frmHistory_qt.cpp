/*
 * Builds the upload history dialog from the part list of THistoryForm and connects its list, its
 * memo and its close button to that form. The form fills the list through SetRuns; a change of the
 * current row goes to the form's lstRunsClick, and SetDetails puts text in the memo.
 */
#include "upload/qt/frmHistory_qt.h"

#include "platform/ui/Application.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <stdexcept>

namespace upload {

using platform::ui::Text;

// form_ is made before any widget exists and only receives the view's reference. FormCreate
// therefore waits until the end, as SetRuns, PickRun and SetDetails use lstRuns and mmoRun without
// a null check.
THistoryFormQt::THistoryFormQt(QWidget* owner)
    : QDialog(owner, platform::ui::kFixedDialogFlags), form_(static_cast<THistoryFormView&>(*this)) {
    setObjectName(THistoryForm::kName);
    setWindowTitle(THistoryForm::kCaption);
    setFont(platform::ui::DialogFont());
    const forms::PartList parts = THistoryForm::DesignParts();
    for (const forms::Part& part : parts) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case forms::PartKind::Label: widget = new QLabel(Text(part.caption), this); break;
        case forms::PartKind::ListBox:
            lstRuns = new QListWidget(this);
            lstRuns->setSelectionMode(QAbstractItemView::SingleSelection);
            // The columns of a line stand under each other.
            lstRuns->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            // currentRow() is -1 when no row is current, so the form can be called with -1 as well
            // as with a row.
            connect(lstRuns, &QListWidget::currentRowChanged, this,
                    platform::ui::Guarded([this] { form_.lstRunsClick(lstRuns->currentRow()); }));
            widget = lstRuns;
            break;
        case forms::PartKind::Memo:
            mmoRun = new QPlainTextEdit(this);
            mmoRun->setReadOnly(true);
            widget = mmoRun;
            break;
        case forms::PartKind::Button: {
            auto* button = forms::qt::NewPartButton(part, this);
            button->setDefault(part.isDefault);
            // Each Button part is connected to btnCloseClick, so a button with another task would
            // need a branch of its own.
            connect(button, &QPushButton::clicked, this, platform::ui::Guarded([this] { form_.btnCloseClick(); }));
            widget = button;
            break;
        }
        default: throw std::logic_error("the history window has no part of this kind: " + part.name);
        }
        widgets_.Add(part, widget);
    }
    forms::qt::WireFocus(parts, widgets_);
    setFixedSize(forms::qt::ToQt(THistoryForm::kClientSize));
    lstRuns->setFocus();
    platform::ui::RunGuarded([this] { form_.FormCreate(); });
}

// Rows follow the order of `lines`, the first being row 0, and this index is what lstRunsClick
// later receives.
void THistoryFormQt::SetRuns(const std::vector<std::string>& lines) {
    lstRuns->clear();
    for (const auto& line : lines) lstRuns->addItem(Text(line));
}

// A changed row emits currentRowChanged, so a pick by code reaches lstRunsClick just as the user's
// does. Picking the row that is already current emits nothing.
void THistoryFormQt::PickRun(int row) { lstRuns->setCurrentRow(row); }

void THistoryFormQt::SetDetails(const std::vector<std::string>& lines) {
    mmoRun->clear();
    for (const auto& line : lines) mmoRun->appendPlainText(Text(line));
    // Appending can leave a long text scrolled to its end; moving the cursor back shows the first
    // lines.
    mmoRun->moveCursor(QTextCursor::Start);
}

void ShowHistory(QWidget* owner) {
    // The owner is also the Qt parent, but deleting the dialog here takes it off the owner's
    // children, so it is not deleted twice.
    auto window = std::make_unique<THistoryFormQt>(owner);
    window->exec();
}

}  // namespace upload
