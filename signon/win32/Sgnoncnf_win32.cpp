/*
 * Runs the sign-on preferences dialog as the Win32 side of form_. User actions come in through
 * Clicked, Chose and HelpPressed and go on to the form, which drives the window through view
 * methods such as ShowChoice, FocusPart and Close. shown_ separates the time when controls can be
 * touched from the time before and after; Created raises it and Close lowers it.
 */
#include "signon/win32/Sgnoncnf_win32.h"

#include "platform/forms/win32/HelpWindow_win32.h"
#include "platform/win32_text.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace signon {

using platform::win32::Narrow;
using platform::win32::Wide;

namespace {

forms::win32::DialogLook PreferencesLook() {
    forms::win32::DialogLook look;
    look.caption = TSignonConfiguration::kCaption;
    look.size = TSignonConfiguration::kInnerSize;
    look.sizeIsInside = true;
    look.fontFamily = TSignonConfiguration::kFontFamily;
    look.fontPixels = TSignonConfiguration::kFontPixels;
    look.fontBold = true;
    return look;
}

}  // namespace

// At 96 pixels per inch a 12 point font gives -MulDiv(12, 96, 72) = -16, while a font already in
// pixels only changes sign.
LOGFONTW ToLogFont(const SignonFont& font, int pixelsPerInch) {
    LOGFONTW look{};
    // A negative height asks for the character's height, as a size in points means.
    look.lfHeight = font.inPixels ? -font.size : -MulDiv(font.size, pixelsPerInch, 72);
    look.lfWeight = FW_NORMAL;
    look.lfCharSet = ANSI_CHARSET;
    // The name is cut to LF_FACESIZE - 1 characters so that the zeroed lfFaceName keeps its final
    // NUL.
    const std::wstring face = Wide(font.name).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), look.lfFaceName);
    return look;
}

// Rounds tenths to the nearest whole point, halves upwards: 114 gives 11 and 115 gives 12.
SignonFont FromChosenFont(const LOGFONTW& font, int tenthsOfPoints) {
    const std::wstring_view face(font.lfFaceName, std::wcslen(font.lfFaceName));
    if (tenthsOfPoints > 0) return {Narrow(face), (tenthsOfPoints + 5) / 10, false};
    // No size in points: the height the chooser gave, in pixels.
    return {Narrow(face), std::abs(int(font.lfHeight)), true};
}

// form_ is the last member declared, so the strings and shown_ exist before its constructor
// receives this object as its view.
TSignonConfigurationWin32::TSignonConfigurationWin32(SignonWindowTarget* signon)
    : PartDialog(TSignonConfiguration::DesignParts(), PreferencesLook()),
      form_(static_cast<TSignonConfigurationView&>(*this), signon) {}

void TSignonConfigurationWin32::Created() {
    // Raised before anything else, so that a ShowChoice or FocusPart the form makes from
    // FormCreate or FormShow reaches the controls.
    shown_ = true;
    // What the form chose before the window was made.
    for (const auto& group : TSignonConfiguration::ChoiceGroups())
        SetChoice(group.part, form_.Choices(group.part).ItemIndex());
    if (!focus_.empty()) PartDialog::FocusPart(focus_);
    form_.FormCreate();
    form_.FormShow();
}

void TSignonConfigurationWin32::Clicked(const std::string& part) {
    if (part == "OKBtn") form_.OKBtnClick();
    else if (part == "CancelBtn") form_.CancelBtnClick();
    else if (part == "btnDefaults") form_.btnDefaultsClick();
    else if (part == "Button1") form_.Button1Click();
    else if (part == "HelpBtn") form_.HelpBtnClick();
}

bool TSignonConfigurationWin32::HelpPressed() {
    form_.HelpKey(FocusedPart());
    return true;
}

// A part outside ChoiceGroups throws, as there are no items to build it from.
forms::win32::PartDialog::ChoiceLayout TSignonConfigurationWin32::ChoiceItems(const std::string& part) {
    for (const auto& group : TSignonConfiguration::ChoiceGroups())
        if (part == group.part) return {group.items, group.columns};
    throw std::logic_error("no choices for " + part);
}

void TSignonConfigurationWin32::Chose(const std::string& part, int index) { form_.ChoiceClick(part, index); }

// Before the window is made the index is not kept here; Created reads it back from the form's own
// Choices.
void TSignonConfigurationWin32::ShowChoice(const std::string& part, int index) {
    if (shown_) SetChoice(part, index);
}

std::optional<SignonFont> TSignonConfigurationWin32::ChooseFont(const SignonFont& current) {
    LOGFONTW look = ToLogFont(current, forms::win32::ScreenPixelsPerInch());
    CHOOSEFONTW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = Window();
    // The chooser starts from this structure and writes the user's choice back into it, so look is
    // both input and answer.
    chooser.lpLogFont = &look;
    // Screen fonts of every size: the chooser sets no limits.
    chooser.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontW(&chooser)) {
        // Cancelled, or the chooser could not be shown at all.
        if (const DWORD error = CommDlgExtendedError()) {
            char code[16];
            std::snprintf(code, sizeof code, "%lX", static_cast<unsigned long>(error));
            throw std::runtime_error(std::string("The font chooser could not be opened (error ") + code + ").");
        }
        return std::nullopt;
    }
    return FromChosenFont(look, chooser.iPointSize);
}

void TSignonConfigurationWin32::KeepHelpFile(const std::string& file) {
    // Only the first call saves the old name: keeping "a" and then "b" over "x" leaves "b" in
    // force and still puts back "x".
    if (!keptHelpFile_) keptHelpFile_ = helpFile_;
    helpFile_ = file;
}

void TSignonConfigurationWin32::PutBackHelpFile() {
    if (keptHelpFile_) helpFile_ = *keptHelpFile_;
    keptHelpFile_.reset();
}

void TSignonConfigurationWin32::ShowHelpTopic(int topic) { forms::win32::ShowHelpTopic(topic, helpFile_); }

void TSignonConfigurationWin32::FocusPart(const std::string& part) {
    focus_ = part;
    if (shown_) PartDialog::FocusPart(part);
}

bool TSignonConfigurationWin32::ShowModal() { return PartDialog::ShowModal(GetActiveWindow()) == IDOK; }

void TSignonConfigurationWin32::Close(bool ok) {
    // Every way of closing comes here: OK, Cancel, Escape and the close box.
    if (shown_) form_.FormClose();
    shown_ = false;
    End(ok ? IDOK : IDCANCEL);
}

std::unique_ptr<TSignonConfigurationWindow> NewSignonConfigurationWindow(SignonWindowTarget* signon) {
    return std::make_unique<TSignonConfigurationWin32>(signon);
}

}  // namespace signon
