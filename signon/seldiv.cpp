#include "signon/seldiv.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/textcase.h"
#include "rpc/Trpck.h"

#include <algorithm>

using forms::FindPart;
using forms::PartKind;

bool CheckDivision(const std::string& text, TRPCKavro& component, DivisionWindow& window, DivisionState* kept) {
    bool answer = false;
    // Each sign-on's division is the one chosen in it: a state of its own, so a
    // choice made at an earlier sign-on (perhaps another user's) is never sent.
    DivisionState own;
    DivisionState& state = kept ? *kept : own;
    state = {};
    if (!text.empty()) {
        TParamRecord& param = component.Param(0);
        param.SetValue(text);
        param.SetKind(pkLiteral);
    }
    component.SetRemoteProcedure("QLN DIVISION GET");
    component.RunProcedure();
    state.DivisionCount = platform::StrToInt(ReplyLine(component.Results(), 0));
    if (state.DivisionCount == 0) answer = true;
    if (state.DivisionCount > 0) {
        state.DivisionLines = component.Results();
        window.ShowModal(state);
    }
    if (!state.SelectedDivision.empty()) {
        answer = true;
        // The code of the entry chosen, kept beside it: a name that holds "(" would
        // give part of itself if the code were read back out of the entry.
        SetDivision(state.SelectedDivisionCode, component);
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
    state_.SelectedDivision.clear();
    state_.SelectedDivisionCode.clear();
    entries_.clear();
    auto entries = DivisionEntries(state_.DivisionLines, state_.DivisionCount);
    // Alphabetical, without regard to letter case, as a person reads a list.
    std::stable_sort(entries.begin(), entries.end(), [](const DivisionEntry& a, const DivisionEntry& b) {
        return platform::CompareText(a.text, b.text) < 0;
    });
    entries_ = std::move(entries);
    std::vector<std::string> texts;
    for (const DivisionEntry& entry : entries_) texts.push_back(entry.text);
    view_.SetEntries(texts);
}

void TSelDivForm::btnOKClick() {
    const int chosen = view_.SelectedEntry();
    if (chosen < 0 || chosen >= int(entries_.size())) {
        platform::ShowMessage(kNotSelected);
        return;
    }
    state_.SelectedDivision = entries_[chosen].text;
    state_.SelectedDivisionCode = entries_[chosen].code;
    view_.Close(true);
}

void TSelDivForm::btnCancelClick() { view_.Close(false); }

void TSelDivForm::btnHelpClick() { platform::ShowMessage(kHelpText); }

int TSelDivForm::FirstPick(bool toEnd, int count) {
    if (count <= 0) return -1;
    return toEnd ? count - 1 : 0;
}
