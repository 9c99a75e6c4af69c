/*
 * Drives the help window through its view: the design gives the parts, creation fills the list and
 * shows the topic asked for, and each later click swaps caption, title and text. A list row is the
 * index into topics_, so titles must reach the view in that same order.
 */
#include "platform/forms/HelpWindow.h"

using forms::FindPart;
using forms::MakePart;
using forms::PartKind;

namespace {

std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    // "a\n\nb" gives "a" and "b". The test is <= so that an empty text still yields one empty
    // paragraph.
    while (start <= text.size()) {
        const std::size_t stop = text.find("\n\n", start);
        paragraphs.push_back(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos) break;
        start = stop + 2;
    }
    return paragraphs;
}

}  // namespace

forms::PartList THelpForm::DesignParts() {
    forms::PartList parts{
        MakePart("lblTopics", PartKind::Label, "&Topics:", {8, 8, 180, 16}),
        MakePart("lstTopics", PartKind::ListBox, "", {8, 26, 180, 355}),
        MakePart("lblTitle", PartKind::Label, "", {196, 8, 416, 16}),
        MakePart("mmoTopic", PartKind::Memo, "", {196, 26, 416, 355}),
        MakePart("btnClose", PartKind::Button, "&Close", {537, 389, 75, 25}),
    };
    auto& list = FindPart(parts, "lstTopics");
    list.accessibleName = "Topics";
    list.tabOrder = 1;
    auto& memo = FindPart(parts, "mmoTopic");
    memo.accessibleName = "Help topic";
    // Tab order starts at the text, ahead of the list, though the list comes first in the parts.
    memo.tabOrder = 0;
    auto& close = FindPart(parts, "btnClose");
    close.accessibleName = "Close";
    close.tabOrder = 2;
    close.isDefault = true;
    close.isCancel = true;
    return parts;
}

void THelpForm::FormCreate() {
    std::vector<std::string> titles;
    for (const auto& topic : topics_) titles.push_back(topic.title);
    view_.SetTopics(titles);
    for (std::size_t i = 0; i < topics_.size(); ++i)
        if (topics_[i].context == context_) {
            view_.PickTopic(static_cast<int>(i));
            // The click handler is called directly, so the text appears without counting on the
            // view to report the pick as a click.
            lstTopicsClick(static_cast<int>(i));
            return;
        }
    shown_ = -1;
    view_.PickTopic(-1);
    view_.SetCaption(kCaption);
    view_.SetTopic(kCaption, {"The help file " + file_ + " has no topic " + std::to_string(context_) +
                              " for this window. Pick a topic from the list."});
}

void THelpForm::lstTopicsClick(int row) {
    // A row outside the list, such as -1 for none, leaves the topic on show as it is.
    if (row < 0 || row >= static_cast<int>(topics_.size())) return;
    shown_ = row;
    const auto& topic = topics_[static_cast<std::size_t>(row)];
    view_.SetCaption(std::string(kCaption) + " - " + topic.title);
    view_.SetTopic(topic.title, Paragraphs(topic.text));
}

void THelpForm::btnCloseClick() { view_.Close(); }
