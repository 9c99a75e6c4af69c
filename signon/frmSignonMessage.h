// The sign-on message window: the server's message after a successful sign-on,
// in a resizable window whose Close button stays centred under the text.
//
// The form holds the lines, texts, places and rules; a back end builds the
// window from DesignParts() and shows what the form tells its view (signon/qt
// for Qt).
#pragma once

#include "platform/forms/Parts.h"

#include <string>
#include <vector>

namespace signon {

// What the message window's form asks of its window.
class TfrmSignonMsgView {
public:
    virtual ~TfrmSignonMsgView() = default;
    // Appends the lines to mmoMsg and shows its start.
    virtual void AddLines(const std::vector<std::string>& lines) = 0;
    // In the window's inside; a panel's parts fill what its border leaves.
    virtual void PlacePart(const std::string& part, const forms::Rect& place) = 0;
    // Ends the modal loop: the window has done its work.
    virtual void Close() = 0;
};

class TfrmSignonMsg {
public:
    static constexpr const char* kName = "frmSignonMsg";
    static constexpr const char* kCaption = "Signon Message";
    // With its frame; the window is resizable and opens centred on the screen.
    static constexpr forms::Size kOuterSize{435, 300};
    // The button row under the text, and its button.
    static constexpr int kPanel2Height = 41;
    static constexpr forms::Size kButtonSize{75, 25};
    // Panel1's border around the text, inside its lowered inner bevel.
    static constexpr int kPanel1BorderWidth = 3;

    // The view must outlive the form.
    explicit TfrmSignonMsg(TfrmSignonMsgView& view) : view_(view) {}

    // Appends the lines, in order, to mmoMsg.
    void AddLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return lines_; }

    // Handlers, as the form names them. FormResize takes the window's new inside;
    // Panel2Resize follows, as the button row has changed with it.
    void FormResize(forms::Size inside);
    void Panel2Resize();
    void BitBtn1Click();

    static forms::PartList DesignParts();

private:
    TfrmSignonMsgView& view_;
    std::vector<std::string> lines_;
    forms::Size inside_{};
};

}  // namespace signon
