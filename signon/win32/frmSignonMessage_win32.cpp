/*
 * Shows sign-on messages in a resizable text window. Lines given to Add before the window exists
 * collect in waiting_, and Created passes them to form_ in one go; later ones go to the form
 * directly. The form writes to the controls through AddLines and PlacePart.
 */
#include "signon/win32/frmSignonMessage_win32.h"

#include "platform/win32_text.h"

#include <algorithm>

namespace signon {

namespace {

forms::win32::DialogLook MessageLook() {
    forms::win32::DialogLook look;
    look.caption = TfrmSignonMsg::kCaption;
    look.size = TfrmSignonMsg::kOuterSize;
    look.resizable = true;
    look.fontFamily = "MS Sans Serif";
    look.fontPixels = 11;
    return look;
}

}  // namespace

TfrmSignonMsgWin32::TfrmSignonMsgWin32()
    : PartDialog(TfrmSignonMsg::DesignParts(), MessageLook()), form_(static_cast<TfrmSignonMsgView&>(*this)) {}

void TfrmSignonMsgWin32::Add(const std::vector<std::string>& lines) {
    if (Window()) form_.AddLines(lines);
    else waiting_.insert(waiting_.end(), lines.begin(), lines.end());
}

void TfrmSignonMsgWin32::Created() {
    if (!waiting_.empty()) form_.AddLines(waiting_);
    waiting_.clear();
    // Enter closes the window from the start.
    FocusPart("BitBtn1");
}

void TfrmSignonMsgWin32::Clicked(const std::string& part) {
    if (part == "BitBtn1") form_.BitBtn1Click();
}

void TfrmSignonMsgWin32::Resized(forms::Size inside) { form_.FormResize(inside); }

std::optional<COLORREF> TfrmSignonMsgWin32::TextBackground(const std::string& part) {
    // Colour value 15793151: cream.
    if (part == "mmoMsg") return COLORREF(15793151);
    return std::nullopt;
}

void TfrmSignonMsgWin32::AddLines(const std::vector<std::string>& lines) {
    HWND memo = PartWindow("mmoMsg");
    std::string text = PartText("mmoMsg");
    for (const std::string& line : lines) {
        // The break goes between lines, not after them: adding "c" to "a\r\nb" gives
        // "a\r\nb\r\nc".
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    SetWindowTextW(memo, platform::win32::Wide(text).c_str());
    // Shows the start.
    SendMessageW(memo, EM_SETSEL, 0, 0);
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

void TfrmSignonMsgWin32::PlacePart(const std::string& part, const forms::Rect& place) {
    PartDialog::PlacePart(part, place);
    if (part == "Panel1") {
        // The text fills what the panel's bevel and border leave.
        const int edge = TfrmSignonMsg::kPanel1BorderWidth + 1;
        PartDialog::PlacePart("mmoMsg", {edge, edge, std::max(0, place.width - 2 * edge),
                                         std::max(0, place.height - 2 * edge)});
    }
}

}  // namespace signon
