/*
 * Lays out a window of recorded uploads and fills it from the reader the form was given.
 * FormCreate has to run first: it loads runs_, lists one line per run and shows the first run's
 * details through lstRunsClick, which serves later picks too. Both reach the screen only through
 * view_.
 */
#include "upload/frmHistory.h"

namespace upload {

using forms::FindPart;
using forms::MakePart;
using forms::PartKind;

forms::PartList THistoryForm::DesignParts() {
    forms::PartList parts{
        MakePart("lblRuns", PartKind::Label, "&Uploads, newest first:", {8, 8, 584, 16}),
        MakePart("lstRuns", PartKind::ListBox, "", {8, 26, 584, 150}),
        MakePart("lblRun", PartKind::Label, "The upload picked:", {8, 184, 584, 16}),
        MakePart("mmoRun", PartKind::Memo, "", {8, 202, 584, 146}),
        MakePart("btnClose", PartKind::Button, "&Close", {517, 356, 75, 25}),
    };
    FindPart(parts, "lblRuns").focusTarget = "lstRuns";
    auto& list = FindPart(parts, "lstRuns");
    list.accessibleName = "Uploads";
    list.tabOrder = 0;
    auto& memo = FindPart(parts, "mmoRun");
    memo.accessibleName = "The upload picked";
    memo.tabOrder = 1;
    auto& close = FindPart(parts, "btnClose");
    close.accessibleName = "Close";
    close.tabOrder = 2;
    close.isDefault = true;
    close.isCancel = true;
    return parts;
}

void THistoryForm::FormCreate() {
    // Emptied first, because a read that throws never reaches the assignment: with no runs held, a
    // later click finds no row and just clears the details.
    runs_.clear();
    try {
        runs_ = read_();
    } catch (const history::HistoryError& e) {
        view_.SetRuns({});
        view_.SetDetails({e.what()});
        return;
    }
    std::vector<std::string> lines;
    // Kept in the order of runs_, since lstRunsClick takes the list row as the index into it.
    for (const auto& run : runs_) lines.push_back(history::RunLine(run));
    view_.SetRuns(lines);
    if (runs_.empty()) {
        view_.SetDetails({kNone});
        return;
    }
    view_.PickRun(0);
    lstRunsClick(0);
}

void THistoryForm::lstRunsClick(int row) {
    if (row < 0 || row >= static_cast<int>(runs_.size())) {
        view_.SetDetails({});
        return;
    }
    view_.SetDetails(history::RunDetails(runs_[static_cast<std::size_t>(row)]));
}

void THistoryForm::btnCloseClick() { view_.Close(); }

}  // namespace upload
