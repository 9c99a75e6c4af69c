// The program's help window: the topics of the help file in a list, the one
// asked for shown beneath its title and named in the caption ("Help - TOLVANE
// Sign-on"), any other a click away. Close (Enter,
// Escape) closes it. It opens from F1 and the Help buttons, at the topic the
// window names.
//
// The form holds every text, place and rule; platform/ui builds the window.
#pragma once

#include "platform/forms/HelpBook.h"
#include "platform/forms/Parts.h"

#include <string>
#include <vector>

class THelpFormView {
public:
    virtual ~THelpFormView() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetTopics(const std::vector<std::string>& titles) = 0;
    // Marks the row as picked (-1: none).
    virtual void PickTopic(int row) = 0;
    // The title above the text; the text's paragraphs.
    virtual void SetTopic(const std::string& title, const std::vector<std::string>& paragraphs) = 0;
    virtual void Close() = 0;
};

class THelpForm {
public:
    static constexpr const char* kName = "HelpForm";
    static constexpr const char* kCaption = "Help";
    static constexpr forms::Size kClientSize{620, 420};

    // The topics as the file `file` holds them; `context` is the one asked for.
    THelpForm(THelpFormView& view, std::vector<forms::HelpTopic> topics, std::string file, int context)
        : view_(view), topics_(std::move(topics)), file_(std::move(file)), context_(context) {}

    static forms::PartList DesignParts();

    void FormCreate();
    void lstTopicsClick(int row);
    void btnCloseClick();

    // The row shown, -1 when the topic asked for is not in the file.
    int Shown() const { return shown_; }

private:
    THelpFormView& view_;
    std::vector<forms::HelpTopic> topics_;
    std::string file_;
    int context_;
    int shown_ = -1;
};
