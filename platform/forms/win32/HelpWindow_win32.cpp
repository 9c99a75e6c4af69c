/*
 * Shows one topic of the program's help book in a modal window. ShowHelpTopic finds and reads the
 * file, puts up a box when either step fails, and otherwise hands the topics to a THelpFormWin32
 * and waits until it closes. The window passes clicks and list picks to its form, and the form
 * answers through the view calls SetTopics, PickTopic, SetTopic and Close. The controls exist only
 * once the dialog is being shown, so the form starts its work from Created.
 */
#include "platform/forms/win32/HelpWindow_win32.h"

#include "platform/dialogs.h"
#include "platform/win32_text.h"

#include <filesystem>
#include <optional>

namespace forms::win32 {

using platform::win32::Wide;

namespace {

// The focus target also makes PartDialog create the label right before the list and keep "&" in
// its text as an access key.
PartList HelpParts() {
    PartList parts = THelpForm::DesignParts();
    // The label's access key (Alt+T) takes the focus to the list.
    FindPart(parts, "lblTopics").focusTarget = "lstTopics";
    return parts;
}

DialogLook HelpLook() {
    DialogLook look;
    look.caption = THelpForm::kCaption;
    look.size = THelpForm::kClientSize;
    look.sizeIsInside = true;
    UseDialogFont(look);
    return look;
}

}  // namespace

// The view base is built before form_, so the reference is valid here, but its calls need controls
// and must wait for Created.
THelpFormWin32::THelpFormWin32(std::vector<HelpTopic> topics, std::string file, int context)
    : PartDialog(HelpParts(), HelpLook()),
      form_(static_cast<THelpFormView&>(*this), std::move(topics), std::move(file), context) {}

void THelpFormWin32::Created() {
    Font bold = DialogFont();
    bold.bold = true;
    SetPartFont("lblTitle", bold);
    form_.FormCreate();
}

void THelpFormWin32::Clicked(const std::string& part) {
    if (part == "btnClose") form_.btnCloseClick();
}

void THelpFormWin32::Picked(const std::string& part) {
    if (part != "lstTopics") return;
    const LRESULT row = SendMessageW(PartWindow("lstTopics"), LB_GETCURSEL, 0, 0);
    if (row != LB_ERR) form_.lstTopicsClick(int(row));
}

// The list box is made without sorting, so a row number is also the title's index, which
// lstTopicsClick and PickTopic rely on.
void THelpFormWin32::SetTopics(const std::vector<std::string>& titles) {
    HWND list = PartWindow("lstTopics");
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& title : titles) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(title).c_str()));
}

void THelpFormWin32::PickTopic(int row) { SendMessageW(PartWindow("lstTopics"), LB_SETCURSEL, WPARAM(row), 0); }

void THelpFormWin32::SetTopic(const std::string& title, const std::vector<std::string>& paragraphs) {
    SetPartText("lblTitle", title);
    std::string text;
    // Paragraphs are parted by a blank line: "A" and "B" give "A\r\n\r\nB". The dialog's
    // SetPartText does not convert line ends, so they are written out here.
    for (std::size_t i = 0; i < paragraphs.size(); ++i) text += (i > 0 ? "\r\n\r\n" : "") + paragraphs[i];
    SetPartText("mmoTopic", text);
    // Read from its start.
    HWND memo = PartWindow("mmoTopic");
    SendMessageW(memo, EM_SETSEL, 0, 0);
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

bool ShowHelpTopic(int topic, const std::string& setting, const std::string& noFile) {
    const std::string name = HelpFileName(setting, kProgramHelpFile);
    const std::vector<std::filesystem::path> folders = HelpFolders(RunningProgramFile().parent_path());
    const std::optional<std::filesystem::path> file = FindHelpFile(folders, name);
    if (!file) {
        std::string text = noFile;
        if (text.empty()) {
            text = "The help file \"" + name + "\" was not found. It was looked for in:";
            for (const auto& folder : folders) text += "\n" + platform::win32::Narrow(folder.wstring());
        }
        platform::ShowBoxOk(platform::BoxKind::Information, text, ApplicationTitle());
        return false;
    }
    const std::string shown = platform::win32::Narrow(file->wstring());
    std::vector<HelpTopic> topics;
    try {
        topics = ReadHelpBook(*file);
    } catch (const HelpBookError& e) {
        platform::ShowBoxOk(platform::BoxKind::Error, "The help file " + shown + " cannot be used: " + e.what() + ".",
                            ApplicationTitle());
        return false;
    }
    THelpFormWin32 window(std::move(topics), shown, topic);
    window.ShowModal(GetActiveWindow());
    return true;
}

}  // namespace forms::win32
