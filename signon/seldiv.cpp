/*
 * Runs the division step of a sign-on and holds the rules of its selection form. CheckDivision
 * wraps the window as a prompt for CheckDivisionWith; when a choice is asked for, the reply goes
 * into a DivisionState, the window runs modally over it, and the choice is read back from that
 * same state. FormCreate has to run before btnOKClick, since it fills the entries in which the
 * marked row is looked up.
 */
#include "signon/seldiv.h"

#include "platform/dialogs.h"
#include "signon/SignonFlow.h"

namespace signon {

using forms::FindPart;
using forms::PartKind;

namespace {

// The division window as the sign-on flow's division prompt.
class WindowChoice final : public DivisionPrompt {
public:
    WindowChoice(DivisionWindow& window, DivisionState& state) : window_(window), state_(state) {}
    std::optional<std::string> ChooseDivision(int count, const ReplyLines& reply) override {
        state_.DivisionCount = count;
        state_.DivisionLines = reply;
        window_.ShowModal(state_);
        // The entry's text, not its code, decides whether a choice was made, so an entry with an
        // empty code still counts as chosen.
        if (state_.SelectedDivision.empty()) return std::nullopt;
        return state_.SelectedDivisionCode;
    }

private:
    DivisionWindow& window_;
    DivisionState& state_;
};

}  // namespace

bool CheckDivision(const std::string& text, rpc::TRPCKavro& component, DivisionWindow& window, DivisionState* kept) {
    // Each sign-on's division is the one chosen in it: a state of its own.
    DivisionState own;
    DivisionState& state = kept ? *kept : own;
    // A kept state may still hold an earlier sign-on's choice, which the caller would otherwise
    // find again when no window is shown.
    state = {};
    WindowChoice choice(window, state);
    return CheckDivisionWith(text, component, choice);
}

forms::PartList TSelDivForm::DesignParts() {
    forms::PartList parts{
        // This desktop's sans-serif runs wider than the font the line was drawn
        // for: the label runs to the window's edge, in a smaller size when needed.
        forms::MakePart("DivLabel1", PartKind::Label, "Must Select Division To Continue Signon!", {16, 8, 280, 20}),
        forms::MakePart("DivListBox", PartKind::ListBox, "", {16, 32, 273, 89}),
        forms::MakePart("btnOK", PartKind::Button, "&OK", {16, 132, 81, 27}),
        forms::MakePart("btnCancel", PartKind::Button, "&Cancel", {112, 132, 81, 27}),
        forms::MakePart("btnHelp", PartKind::Button, "&Help", {208, 132, 81, 27}),
    };
    FindPart(parts, "DivLabel1").focusTarget = "DivListBox";
    auto& list = FindPart(parts, "DivListBox");
    list.accessibleName = "Divisions";
    list.tabOrder = 0;
    auto& ok = FindPart(parts, "btnOK");
    ok.accessibleName = "OK";
    ok.tabOrder = 1;
    ok.isDefault = true;
    auto& cancel = FindPart(parts, "btnCancel");
    cancel.accessibleName = "Cancel";
    cancel.tabOrder = 2;
    cancel.isCancel = true;
    auto& help = FindPart(parts, "btnHelp");
    help.tabOrder = 3;
    help.buttonKind = forms::ButtonKind::Help;
    return parts;
}

void TSelDivForm::FormCreate() {
    // Cleared first, so that a window closed without OK leaves both empty, which ChooseDivision
    // reports as no choice.
    state_.SelectedDivision.clear();
    state_.SelectedDivisionCode.clear();
    entries_.clear();
    entries_ = SortedDivisionEntries(state_.DivisionLines, state_.DivisionCount);
    std::vector<std::string> texts;
    // Same order as entries_, so the row the view reports is an index into entries_.
    for (const DivisionEntry& entry : entries_) texts.push_back(entry.text);
    view_.SetEntries(texts);
}

void TSelDivForm::btnOKClick() {
    const int chosen = view_.SelectedEntry();
    // With three entries, rows 0 to 2 pass; -1 (nothing marked) and 3 get the message, and the
    // window stays open for another try.
    if (chosen < 0 || chosen >= int(entries_.size())) {
        platform::ShowMessage(kNotSelected);
        return;
    }
    // Stored before Close ends the modal loop, as ChooseDivision reads the state once ShowModal
    // returns.
    state_.SelectedDivision = entries_[chosen].text;
    state_.SelectedDivisionCode = entries_[chosen].code;
    view_.Close(true);
}

void TSelDivForm::btnCancelClick() { view_.Close(false); }

void TSelDivForm::btnHelpClick() { platform::ShowMessage(kHelpText); }

int TSelDivForm::FirstPick(bool toEnd, int count) {
    // With five entries, End gives row 4 and the other keys row 0.
    if (count <= 0) return -1;
    return toEnd ? count - 1 : 0;
}

}  // namespace signon
