/*
 * Sends every box through one function that records it, then takes the answer from the test queue,
 * the installed backend or standard error, in that order. The convenience calls only fill in a
 * request, and all of them share one state created on first use.
 */
#include "platform/dialogs.h"

#include <deque>
#include <iostream>
#include <utility>

namespace platform {
namespace {

struct DialogState {
    std::function<BoxAnswer(const BoxRequest&)> backend;
    std::deque<BoxAnswer> queued;
    std::vector<BoxRequest> shown;
};

DialogState& state() {
    static DialogState s;
    return s;
}

BoxAnswer FirstButton(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo: return BoxAnswer::Yes;
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: break;
    }
    return BoxAnswer::Ok;
}

}  // namespace

BoxAnswer ShowBox(const BoxRequest& box) {
    auto& s = state();
    // Recorded before any answer is chosen, so queued and shown boxes alike can be read back.
    s.shown.push_back(box);
    if (!s.queued.empty()) {
        BoxAnswer answer = s.queued.front();
        s.queued.pop_front();
        return answer;
    }
    if (s.backend) return s.backend(box);
    return WriteBoxToStandardError(box);
}

BoxAnswer WriteBoxToStandardError(const BoxRequest& box) {
    std::cerr << (box.title.empty() ? std::string() : box.title + ": ") << box.text << '\n';
    return FirstButton(box.buttons);
}

void ShowMessage(const std::string& text) { ShowBox({BoxKind::Plain, BoxButtons::Ok, {}, text}); }

void ShowBoxOk(BoxKind kind, const std::string& text, const std::string& title) {
    ShowBox({kind, BoxButtons::Ok, title, text});
}

bool AskYesNo(BoxKind kind, const std::string& text, const std::string& title) {
    // Any answer but Yes counts as no, including a queued Ok or Cancel.
    return ShowBox({kind, BoxButtons::YesNo, title, text}) == BoxAnswer::Yes;
}

void SetDialogBackend(std::function<BoxAnswer(const BoxRequest&)> backend) {
    state().backend = std::move(backend);
}

namespace testing {
void QueueAnswer(BoxAnswer answer) { state().queued.push_back(answer); }
// The reference is to the live list: later boxes appear in it and Reset empties it.
const std::vector<BoxRequest>& ShownBoxes() { return state().shown; }
// The installed backend stays in place.
void Reset() {
    state().queued.clear();
    state().shown.clear();
}
}  // namespace testing

}  // namespace platform
