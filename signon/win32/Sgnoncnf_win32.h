// The sign-on preferences on Win32: a fixed dialog built from the form's parts
// (signon/Sgnoncnf), its choice groups as radio buttons, and the system's font
// chooser. The form reads and stores the values and may speak to the window
// before it is shown; what it chose then shows when the window is made.
#pragma once

#include "platform/forms/win32/Win32Forms.h"
#include "signon/Sgnoncnf.h"

#include <optional>
#include <string>

namespace signon {

// A stored font as the system's font chooser starts from it (its height in
// pixels at the screen's pixels per inch), and the chooser's answer back: the
// face's name and its size in whole points.
LOGFONTW ToLogFont(const SignonFont& font, int pixelsPerInch);
SignonFont FromChosenFont(const LOGFONTW& font, int tenthsOfPoints);

class TSignonConfigurationWin32 final : public forms::win32::PartDialog,
                                        public TSignonConfigurationWindow,
                                        private TSignonConfigurationView {
public:
    // `signon`: the sign-on window the choices apply to, or none; it must
    // outlive this window.
    explicit TSignonConfigurationWin32(SignonWindowTarget* signon = nullptr);

    TSignonConfiguration& Form() override { return form_; }

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    bool HelpPressed() override;
    ChoiceLayout ChoiceItems(const std::string& part) override;
    void Chose(const std::string& part, int index) override;

    void ShowChoice(const std::string& part, int index) override;
    std::optional<SignonFont> ChooseFont(const SignonFont& current) override;
    void KeepHelpFile(const std::string& file) override;
    void PutBackHelpFile() override;
    void ShowHelpTopic(int topic) override;
    void FocusPart(const std::string& part) override;
    bool ShowModal() override;
    void Close(bool ok) override;

    // The help file in force while the window shows, and the one it replaced.
    std::string helpFile_;
    std::optional<std::string> keptHelpFile_;
    // The part the form gave the focus before the window was made.
    std::string focus_;
    bool shown_ = false;
    TSignonConfiguration form_;
};

}  // namespace signon
