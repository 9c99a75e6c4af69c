// The help window on Win32: a dialog built from the help form's parts, which the
// form fills (platform/forms/HelpWindow), and the program's help as the windows
// reach it (platform/forms/Help.h).
#pragma once

#include "platform/forms/Help.h"
#include "platform/forms/HelpWindow.h"
#include "platform/forms/win32/Win32Forms.h"

#include <string>
#include <vector>

namespace forms::win32 {

class THelpFormWin32 final : public PartDialog, private THelpFormView {
public:
    THelpFormWin32(std::vector<HelpTopic> topics, std::string file, int context);
    const THelpForm& Form() const { return form_; }

private:
    void Created() override;
    void Clicked(const std::string& part) override;
    void Picked(const std::string& part) override;
    bool HelpPressed() override { return true; }  // the help is already open

    void SetCaption(const std::string& caption) override { PartDialog::SetCaption(caption); }
    void SetTopics(const std::vector<std::string>& titles) override;
    void PickTopic(int row) override;
    void SetTopic(const std::string& title, const std::vector<std::string>& paragraphs) override;
    void Close() override { End(IDOK); }

    THelpForm form_;
};

// The program's help file when no setting names one.
inline constexpr const char* kProgramHelpFile = "pendix.hlp";

// Opens topic `topic` of the help file `setting` names (only its name counts:
// the file is the program's own, beside it), modally over the active window. A
// file that is not there is said in a box: `noFile` when the window has words
// of its own for that, else where it was looked for; one that cannot be used is
// said with its fault. False when no help window was shown.
bool ShowHelpTopic(int topic, const std::string& setting = {}, const std::string& noFile = {});

// The help as a window's form reaches it: the help file in force is kept, and
// a topic opens the help window. `noFile`: as ShowHelpTopic's.
class Win32Help final : public Help {
public:
    explicit Win32Help(std::string noFile = {}) : noFile_(std::move(noFile)) {}
    std::string HelpFile() const override { return file_; }
    void SetHelpFile(const std::string& file) override { file_ = file; }
    void HelpContext(int topic) override { ShowHelpTopic(topic, file_, noFile_); }

private:
    std::string file_;
    std::string noFile_;
};

}  // namespace forms::win32
