#include "signon/seldiv.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/textcase.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "rpc/Trpck.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <memory>

using namespace platform::ui;

namespace {

struct DivisionState {
    int count = 0;
    std::vector<std::string> lines;
    std::string selected;
    std::string selectedCode;
};

DivisionState& State() {
    static DivisionState state;
    return state;
}

constexpr int kCodeRole = Qt::UserRole;

// The list marks no entry until the person picks one. From there End goes to the
// last entry and every other key to the first, as from a place above the list.
class DivisionList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (currentIndex().isValid() || count() == 0) return QListWidget::moveCursor(action, modifiers);
        return model()->index(action == MoveEnd ? count() - 1 : 0, 0);
    }
};

}  // namespace

int DivisionCount() { return State().count; }
const std::vector<std::string>& DivisionLines() { return State().lines; }
const std::string& SelectedDivision() { return State().selected; }
const std::string& SelectedDivisionCode() { return State().selectedCode; }

bool CheckDivision(const std::string& text, TRPCKavro& component) {
    bool answer = false;
    DivisionState& state = State();
    // A choice made at an earlier sign-on (perhaps another user's) is not sent
    // again: each sign-on's division is the one chosen in it.
    state.selected.clear();
    state.selectedCode.clear();
    if (!text.empty()) {
        TParamRecord& param = component.Param(0);
        param.SetValue(text);
        param.SetKind(pkLiteral);
    }
    component.SetRemoteProcedure("QLN DIVISION GET");
    component.RunProcedure();
    state.count = platform::StrToInt(ReplyLine(component.Results(), 0));
    if (state.count == 0) answer = true;
    if (state.count > 0) {
        state.lines = component.Results();
        auto window = std::make_unique<TSelDivForm>();
        window->exec();
    }
    if (!state.selected.empty()) {
        answer = true;
        // The code of the entry chosen, kept beside it: a name that holds "(" would
        // give part of itself if the code were read back out of the entry.
        SetDivision(state.selectedCode, component);
    }
    return answer;
}

std::string SetDivision(const std::string& divisionCode, TRPCKavro& component) {
    TParamRecord& param = component.Param(0);
    param.SetValue(divisionCode);
    param.SetKind(pkLiteral);
    component.SetRemoteProcedure("QLN DIVISION SET");
    component.RunProcedure();
    // Nothing is relied on in this reply: a server may send none.
    const ReplyLines& reply = component.Results();
    return reply.empty() ? std::string() : reply.front();
}

TSelDivForm::TSelDivForm(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags) {
    setObjectName("SelDivForm");
    setWindowTitle("Select Division");
    setFont(PixelFont("MS Sans Serif", 16, true));

    DivLabel1 = new QLabel(this);
    DivLabel1->setObjectName("DivLabel1");
    QPalette black = DivLabel1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    DivLabel1->setPalette(black);
    // This desktop's sans-serif runs wider than the font the line was drawn for:
    // the line runs to the window's edge, in a smaller size when it needs one.
    DivLabel1->setGeometry(16, 8, 280, 20);
    FitLabelText(DivLabel1, "Must Select Division To Continue Signon!", PixelFont("System", 13, true), 280);

    DivListBox = new DivisionList(this);
    DivListBox->setObjectName("DivListBox");
    DivListBox->setAccessibleName("Divisions");
    DivListBox->setFont(PixelFont("System", 13, true));
    DivListBox->setUniformItemSizes(true);
    DivListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    DivListBox->setGeometry(16, 32, 273, 89);
    // With no entry marked, the frame shows where the keys go.
    DivListBox->setStyleSheet("QListWidget:focus { border: 2px solid palette(highlight); }");
    DivLabel1->setBuddy(DivListBox);

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setAccessibleName("OK");
    btnOK->setGeometry(16, 132, 81, 27);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAccessibleName("Cancel");
    btnCancel->setGeometry(112, 132, 81, 27);
    btnHelp = platform::ui::NewKindButton(platform::ui::ButtonKind::Help, this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setGeometry(208, 132, 81, 27);

    setTabOrder(DivListBox, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    using platform::ui::Guarded;
    connect(btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    connect(DivListBox, &QListWidget::itemDoubleClicked, this, Guarded([this] { btnOKClick(); }));

    SetOuterSize(this, 312, 200);
    setFixedSize(size());
    move(372, 214);
    DivListBox->setFocus();
    platform::ui::RunGuarded([this] { FormCreate(); });
    // No entry is marked until the person picks one: a list given the focus would
    // otherwise mark its first entry as if it were chosen.
    DivListBox->setCurrentIndex(QModelIndex());
}

void TSelDivForm::FormCreate() {
    DivisionState& state = State();
    state.selected.clear();
    state.selectedCode.clear();
    auto entries = DivisionEntries(state.lines, state.count);
    // Alphabetical, without regard to letter case, as a person reads a list.
    std::stable_sort(entries.begin(), entries.end(), [](const DivisionEntry& a, const DivisionEntry& b) {
        return platform::CompareText(a.text, b.text) < 0;
    });
    for (const DivisionEntry& entry : entries) {
        auto* item = new QListWidgetItem(Text(entry.text), DivListBox);
        item->setData(kCodeRole, Text(entry.code));
        item->setSizeHint(QSize(item->sizeHint().width(), 16));
    }
}

std::vector<std::string> TSelDivForm::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < DivListBox->count(); ++i) entries.push_back(Bytes(DivListBox->item(i)->text()));
    return entries;
}

void TSelDivForm::btnOKClick() {
    const auto chosen = DivListBox->selectedItems();
    if (chosen.isEmpty()) {
        platform::ShowMessage("A Division was not selected!");
        return;
    }
    DivisionState& state = State();
    state.selected = Bytes(chosen.front()->text());
    state.selectedCode = Bytes(chosen.front()->data(kCodeRole).toString());
    accept();
}

void TSelDivForm::btnCancelClick() { reject(); }

void TSelDivForm::btnHelpClick() {
    platform::ShowMessage(
        "Select a division from the list and click OK.  A division must be selected in order to continue with your "
        "signon.  To abort process click on Cancel but signon will NOT be completed.");
}
