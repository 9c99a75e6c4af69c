/*
 * Shows the form's parts as a Win32 dialog and passes clicks, picks and the help key on to the
 * form. The form may set values before there is a window, so each setter stores what it is given
 * and touches the controls only while shown_ is true. Created replays the stored state into the
 * new controls. The getters answer from the controls while the window is up and from the stored
 * state otherwise, and Close runs the form's closing step before the dialog ends.
 */
#include "rpc/win32/Rpcconf1_win32.h"

#include "platform/win32_text.h"

#include <commctrl.h>

#include <memory>

namespace rpc {

using platform::win32::Wide;

namespace {

constexpr const char* kFontFamily = "MS Sans Serif";

forms::win32::DialogLook ConnectLook() {
    forms::win32::DialogLook look;
    look.caption = TrpcConfig::kCaption;
    look.size = TrpcConfig::kClientSize;
    look.sizeIsInside = true;
    look.fontFamily = kFontFamily;
    look.fontPixels = TrpcConfig::kFontPixels;
    return look;
}

}  // namespace

TrpcConfigWin32::TrpcConfigWin32()
    : PartDialog(TrpcConfig::DesignParts(), ConnectLook()),
      help_("There is no help on this workstation for the " + std::string(TrpcConfig::kCaption) + " window."),
      form_(static_cast<TrpcConfigView&>(*this), help_) {
    // No window exists yet, so what the form sets here is only stored, until Created shows it.
    form_.FormCreate();
}

void TrpcConfigWin32::Created() {
    shown_ = true;
    // Parts that have a value are skipped, because ShowValue below gives them a font at the
    // value's own size.
    for (const char* part : TrpcConfig::kBoldParts)
        if (!values_.count(part)) SetPartFont(part, forms::win32::MakePixelFont(kFontFamily, TrpcConfig::kFontPixels, true));
    SendMessageW(PartWindow("cboServer"), CB_SETMINVISIBLE, WPARAM(TrpcConfig::kDroppedRows), 0);
    ShowServers();
    for (const auto& [part, value] : values_) ShowValue(part);
    for (const auto& [part, enabled] : enabled_) EnableWindow(PartWindow(part), enabled);
    if (!focus_.empty()) PartDialog::FocusPart(focus_);
}

void TrpcConfigWin32::Clicked(const std::string& part) {
    if (part == "btnOk") form_.butOkClick();
    else if (part == "btnCancel") form_.butCancelClick();
    else if (part == "btnHelp") form_.btnHelpClick();
}

void TrpcConfigWin32::Picked(const std::string& part) {
    if (part == "cboServer") form_.cboServerClick();
}

bool TrpcConfigWin32::HelpPressed() {
    form_.btnHelpClick();
    return true;
}

// Raised panels, one pixel deep.
UINT TrpcConfigWin32::PanelEdge(const std::string&) { return BDR_RAISEDINNER; }

void TrpcConfigWin32::ShowServers() {
    HWND list = PartWindow("cboServer");
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : servers_)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    // An index of -1 leaves the list with nothing selected.
    SendMessageW(list, CB_SETCURSEL, WPARAM(selected_), 0);
}

void TrpcConfigWin32::SetServers(const std::vector<std::string>& names) {
    servers_ = names;
    // The old index belonged to the old names, so the form has to select again after changing the
    // list.
    selected_ = -1;
    if (shown_) ShowServers();
}

void TrpcConfigWin32::SelectServer(int index) {
    selected_ = index;
    if (shown_) SendMessageW(PartWindow("cboServer"), CB_SETCURSEL, WPARAM(index), 0);
}

int TrpcConfigWin32::ServerIndex() const {
    // A pick made by the user is not copied into selected_, so while the window is up the list
    // itself is asked.
    if (!shown_) return selected_;
    const LRESULT index = SendMessageW(PartWindow("cboServer"), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

std::string TrpcConfigWin32::ServerText() const {
    if (shown_) return PartText("cboServer");
    // Before the window is shown, an index outside the stored names, such as -1 or 3 with three
    // names, gives an empty text.
    return selected_ >= 0 && selected_ < int(servers_.size()) ? servers_[std::size_t(selected_)] : std::string();
}

void TrpcConfigWin32::ShowValue(const std::string& part) {
    const Value& value = values_.at(part);
    SetPartFont(part, forms::win32::MakePixelFont(kFontFamily, value.fontPixels, true));
    SetPartText(part, value.text);
}

void TrpcConfigWin32::SetValue(const std::string& part, const std::string& text, int fontPixels) {
    values_[part] = {text, fontPixels};
    if (shown_) ShowValue(part);
}

std::string TrpcConfigWin32::Caption(const std::string& part) const {
    if (shown_) return PartText(part);
    const auto value = values_.find(part);
    // A part the form has not set yet still has the caption it was designed with.
    return value == values_.end() ? forms::FindPart(Parts(), part).caption : value->second.text;
}

int TrpcConfigWin32::TextWidth(const std::string& text, int fontPixels) const {
    // Made with the same family and settings as in ShowValue, so the measured width matches the
    // text as it is shown.
    const forms::win32::FontHandle font = forms::win32::MakePixelFont(kFontFamily, fontPixels, true);
    return forms::win32::TextWidth(font.get(), text);
}

void TrpcConfigWin32::EnablePart(const std::string& part, bool enabled) {
    enabled_[part] = enabled;
    if (shown_) EnableWindow(PartWindow(part), enabled);
}

void TrpcConfigWin32::FocusPart(const std::string& part) {
    focus_ = part;
    if (shown_) PartDialog::FocusPart(part);
}

void TrpcConfigWin32::ShowModal() { PartDialog::ShowModal(GetActiveWindow()); }

void TrpcConfigWin32::Close(bool ok) {
    // Every way of closing comes here; the form puts back what it changed while
    // the window is still up.
    form_.FormClose();
    End(ok ? IDOK : IDCANCEL);
    // Cleared last, so that FormClose still works on the real controls; from here on the setters
    // only store.
    shown_ = false;
}

int ChooseServer(std::string& server, std::string& port) {
    return ChooseServerWith(server, port, [] { return std::make_unique<TrpcConfigWin32>(); });
}

}  // namespace rpc
