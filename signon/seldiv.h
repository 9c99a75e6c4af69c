// Division choice after the sign-on: CheckDivision asks the server for the
// user's divisions, lets the user pick one in TSelDivForm when there are any, and
// tells the server which one was picked.
//
// The form holds the entries, texts, places and rules; a back end builds the
// window from DesignParts() and shows what the form tells its view (signon/qt
// for Qt).
#pragma once

#include "platform/forms/Parts.h"
#include "signon/SignonFlow.h"
#include "signon/SignonReplies.h"

#include <string>
#include <vector>

namespace rpc { class TRPCKavro; }

namespace signon {

// One division step: the "QLN DIVISION GET" reply, and the entry the user chose
// with the code that entry stands for (set only by the window's OK).
struct DivisionState {
    int DivisionCount = 0;
    ReplyLines DivisionLines;
    std::string SelectedDivision;
    std::string SelectedDivisionCode;
};

// Creates the selection window over `state`, shows it modally and frees it when
// it has closed. Each back end has its own.
class DivisionWindow {
public:
    virtual ~DivisionWindow() = default;
    virtual void ShowModal(DivisionState& state) = 0;
};

// True when the division step is satisfied: the server lists no divisions, or
// the user has chosen one in `window` (which is then sent). `text`, when not
// empty, is the only parameter of "QLN DIVISION GET". `state`, when given, keeps
// the step's reply and choice for the caller.
bool CheckDivision(const std::string& text, rpc::TRPCKavro& component, DivisionWindow& window,
                   DivisionState* state = nullptr);

// What the division choice's form asks of its window.
class TSelDivFormView {
public:
    virtual ~TSelDivFormView() = default;
    // Fills DivListBox with the entries, in order, none of them marked.
    virtual void SetEntries(const std::vector<std::string>& entries) = 0;
    // The entry marked in DivListBox; -1 when none is.
    virtual int SelectedEntry() const = 0;
    // Ends the modal loop; `chosen`: by OK.
    virtual void Close(bool chosen) = 0;
};

class TSelDivForm {
public:
    static constexpr const char* kName = "SelDivForm";
    static constexpr const char* kCaption = "Select Division";
    // With its frame; a fixed dialog at a fixed place on the screen.
    static constexpr forms::Size kOuterSize{312, 200};
    static constexpr forms::Point kPlace{372, 214};
    // Fonts by their sizes in pixels: the window's "MS Sans Serif", and the
    // label's and the list's "System", all bold; the list's rows.
    static constexpr int kFontPixels = 16;
    static constexpr int kListFontPixels = 13;
    static constexpr int kItemHeight = 16;

    static constexpr const char* kNotSelected = "A Division was not selected!";
    // F1 opens this topic of the program's help; the Help button keeps its box.
    static constexpr int kHelpTopic = 5;
    static constexpr const char* kHelpText =
        "Select a division from the list and click OK.  A division must be selected in order to continue with "
        "your signon.  To abort process click on Cancel but signon will NOT be completed.";

    // The view and state must outlive the form.
    TSelDivForm(TSelDivFormView& view, DivisionState& state) : view_(view), state_(state) {}

    // Handlers, as the form names them; btnOKClick also for a double click in
    // the list.
    void FormCreate();
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();

    // The entries as the list shows them, in order.
    const std::vector<DivisionEntry>& Entries() const { return entries_; }
    const DivisionState& State() const { return state_; }

    // The list marks no entry until the person picks one. From there End goes to
    // the last entry and every other key to the first, as from a place above the
    // list: the row a key picks in a list of `count` entries, -1 in an empty one.
    static int FirstPick(bool toEnd, int count);

    static forms::PartList DesignParts();

private:
    TSelDivFormView& view_;
    DivisionState& state_;
    std::vector<DivisionEntry> entries_;
};

}  // namespace signon
