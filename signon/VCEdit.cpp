/*
 * Carries a verify code change from opening the window to the server's answer. ChangeVC makes a
 * window, ties its form to this TVCEdit and shows it modally; the OK handler reads the three
 * codes, lets CheckVerifyCodes pick the step and, when they pass, sends them through the editor's
 * component. The form works directly on the editor's mismatch count and help text. SetEditor
 * therefore has to come before the OK and Help handlers run, or they throw.
 */
#include "signon/VCEdit.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/forms/Codes.h"
#include "platform/textcase.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "signon/SignonReplies.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace signon {

// Equality with the old code is tested first, so that case is reported without being counted, even
// when the confirmation differs too. The count is raised before it is compared: starting from 0,
// mismatches 1 to 3 give MismatchTryAgain and the fourth gives Mismatch.
VerifyCodeStep CheckVerifyCodes(const std::string& oldCode, const std::string& newCode,
                                const std::string& confirmation, int& mismatchCount) {
    if (oldCode == newCode) return VerifyCodeStep::SameAsCurrent;
    if (newCode != confirmation) {
        ++mismatchCount;
        return mismatchCount > 3 ? VerifyCodeStep::Mismatch : VerifyCodeStep::MismatchTryAgain;
    }
    return VerifyCodeStep::Send;
}

void ReportNotChanged(const std::string& reason) {
    platform::ShowMessage("Your VERIFY code was not changed.\r" + reason + "\r");
}

// Rethrowing makes the error the current exception, which lets the runtime name its type even when
// it does not derive from std::exception. A platform::EListError comes out as "EListError".
std::string ErrorClassName(std::exception_ptr error) {
    std::string name = "Exception";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            // The demangled name is allocated with malloc, hence std::free as the deleter. If
            // demangling fails, the raw type name is used instead.
            std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                         std::free);
            name = status == 0 && plain ? plain.get() : type->name();
        }
    }
    // The class's own name, without its namespaces.
    if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

// ---- TVCEdit ----------------------------------------------------------------------

TVCEdit::~TVCEdit() { forms::WipeCode(oldVC_); }

// Creating the window, filling it and running it all happen inside the try, so an exception that
// gets out of any of these ends as a warning box with its class name and a result of false.
bool TVCEdit::ChangeVC() {
    bool answer = false;
    try {
        auto window = NewVCEditWindow();
        TfrmVCEdit& form = window->Form();
        form.SetEditor(this);
        // With no stored code the field stays open, and the user types the current code.
        if (!oldVC_.empty()) form.LockOldCode(oldVC_);
        answer = form.ShowModal();
    } catch (...) {
        platform::ShowBoxOk(platform::BoxKind::Warning, ErrorClassName(std::current_exception()));
        answer = false;
    }
    return answer;
}

bool TVCEdit::ChangeVCFrom(const std::string& currentCode) {
    oldVC_ = currentCode;
    return ChangeVC();
}

// ---- TfrmVCEdit -------------------------------------------------------------------

namespace {

constexpr const char* kNoComponent = "No client component is set for the verify code change.";
constexpr const char* kCodeParts[] = {"edtOldVC", "edtNewVC", "edtConfirmVC"};

}  // namespace

forms::PartList TfrmVCEdit::DesignParts() {
    using forms::MakePart;
    using forms::PartKind;
    forms::PartList parts;
    const auto code = [&](const char* name, const char* label, const char* caption, const char* speaks, int top,
                          int tab) {
        forms::Part field = MakePart(name, PartKind::CodeEdit, "", {160, top, 121, 21});
        field.tabOrder = tab;
        field.accessibleName = speaks;
        // The label sits 3 pixels below the top of its field, so the field at 16 has its label at
        // 19. The rows are 32 pixels apart.
        forms::Part text = MakePart(label, PartKind::Label, caption, {16, top + 3, 140, 15});
        text.focusTarget = name;
        parts.push_back(text);
        parts.push_back(field);
    };
    code("edtOldVC", "lblOldVC", "&Old verify code:", "Old verify code", 16, 0);
    code("edtNewVC", "lblNewVC", "&New verify code:", "New verify code", 48, 1);
    code("edtConfirmVC", "lblConfirmVC", "Con&firm new verify code:", "Confirm new verify code", 80, 2);

    const auto button = [&](const char* name, const char* caption, forms::ButtonKind kind, int top, int tab) {
        forms::Part part = MakePart(name, PartKind::Button, caption, {304, top, 81, 25});
        part.buttonKind = kind;
        part.tabOrder = tab;
        parts.push_back(part);
        // The pointer is good only until the next push_back, which may move the parts, so callers
        // use it at once and do not keep it.
        return &parts.back();
    };
    button("btnOK", "OK", forms::ButtonKind::Plain, 14, 3)->accessibleName = "OK";
    // The platform's own cancel and help buttons, with their captions.
    button("btnCancel", "Cancel", forms::ButtonKind::Cancel, 46, 4)->isCancel = true;
    button("btnHelp", "&Help", forms::ButtonKind::Help, 78, 5);
    return parts;
}

// Calling the change handler here sets the default button from the fields' present state, without
// waiting for a first keystroke.
void TfrmVCEdit::FormCreate() {
    view_.FocusPart("edtOldVC");
    edtOldVCChange();
}

// Has to follow FormCreate, which puts the focus in the old code's field; that field is disabled
// here, so the focus moves on to the new code.
void TfrmVCEdit::LockOldCode(const std::string& code) {
    view_.LockCode("edtOldVC", code);
    view_.FocusPart("edtNewVC");
}

void TfrmVCEdit::FormClose() {
    for (const char* part : kCodeParts) view_.ForgetCode(part);
}

// Looked up afresh for each call to the server, so a component set or removed while the window is
// open is noticed. It is not owned here.
rpc::TRPCKavro& TfrmVCEdit::Component() const {
    if (!editor_ || !editor_->RPCKavro()) throw platform::Exception(kNoComponent);
    return *editor_->RPCKavro();
}

// The new code and its confirmation are typed again.
void TfrmVCEdit::AskNewCodeAgain() {
    view_.ForgetCode("edtNewVC");
    view_.ForgetCode("edtConfirmVC");
    view_.FocusPart("edtNewVC");
}

void TfrmVCEdit::btnOKClick() {
    if (!editor_) throw platform::Exception(kNoComponent);
    std::string oldCode = view_.ReadCode("edtOldVC");
    std::string newCode = view_.ReadCode("edtNewVC");
    std::string confirmation = view_.ReadCode("edtConfirmVC");
    // Wipes the three local copies on every way out, including the early returns and an exception
    // from the call. It is declared after the strings, so it is destroyed while they still exist.
    struct WipeOnExit {
        std::string* codes[3];
        ~WipeOnExit() {
            for (std::string* code : codes) forms::WipeCode(*code);
        }
    } wipe{{&oldCode, &newCode, &confirmation}};

    // The count is passed by reference and lives in the editor, so it builds up from one press of
    // OK to the next.
    switch (CheckVerifyCodes(oldCode, newCode, confirmation, editor_->mismatchCount_)) {
    case VerifyCodeStep::SameAsCurrent:
        ReportNotChanged("The new code is the same as the current one.");
        AskNewCodeAgain();
        return;
    case VerifyCodeStep::Mismatch:
        view_.ForgetCode("edtNewVC");
        view_.ForgetCode("edtConfirmVC");
        ReportNotChanged("The confirmation code does not match.");
        view_.FocusPart("edtNewVC");
        return;
    case VerifyCodeStep::MismatchTryAgain:
        view_.ForgetCode("edtConfirmVC");
        ReportNotChanged("The confirmation code does not match.  Try again.");
        view_.FocusPart("edtConfirmVC");
        return;
    case VerifyCodeStep::Send: break;
    }

    // The component is first needed here: the checks above report their result even when none is
    // set.
    rpc::TRPCKavro& rpc = Component();
    rpc.SetRemoteProcedure("QLN CVC");
    rpc::TParamRecord& param = rpc.Param(0);
    param.SetKind(rpc::pkLiteral);
    // All three codes travel in one literal parameter as old^new^confirmation. Each is put in
    // upper case before it is scrambled, and the carets are added afterwards, unscrambled.
    param.SetValue(Scramble(platform::UpperCase(oldCode)) + "^" + Scramble(platform::UpperCase(newCode)) + "^" +
                   Scramble(platform::UpperCase(confirmation)));
    // The new code has been sent: it does not stay in the window, whatever the
    // server answers.
    bool changed = false;
    try {
        rpc.RunProcedure();
        changed = ReplyLine(rpc.Results(), 0) == "0";
    } catch (...) {
        AskNewCodeAgain();
        throw;
    }
    if (changed) {
        platform::ShowMessage("Your VERIFY CODE has been changed");
        // Closing with true is what makes ShowModal, and through it ChangeVC, return true.
        view_.Close(true);
        return;
    }
    const ReplyLines& reply = rpc.Results();
    ReportNotChanged(reply.size() >= 2 ? reply[1] : std::string());
    AskNewCodeAgain();
}

// The text is built once and kept in the editor. As it starts with fixed words it is never empty
// after a successful call, even when the server sends no lines, so later presses show it without
// calling again.
void TfrmVCEdit::btnHelpClick() {
    if (!editor_) throw platform::Exception(kNoComponent);
    if (editor_->helpText_.empty()) {
        // A failed call leaves the text empty, so the next Help asks again.
        rpc::TRPCKavro& rpc = Component();
        rpc.SetRemoteProcedure("QLN AV HELP");
        rpc.RunProcedure();
        std::string text = rpc.Results().empty() ? std::string() : rpc.Results().front();
        text = "Enter a new verify code and then confirm it.\r\r" + text;
        if (editor_->oldVC_.empty()) text = "Enter your current verify code first.\r\n" + text;
        editor_->helpText_ = text;
    }
    platform::ShowMessage(editor_->helpText_);
}

// Only a change made by the user restarts the count. ForgetCode clears the changed mark, so
// emptying the field from the program and then leaving it keeps the mismatches counted so far.
void TfrmVCEdit::edtNewVCExit() {
    if (!editor_ || !view_.TakeChanged("edtNewVC")) return;
    editor_->mismatchCount_ = 0;
}

// Looks at all three fields, not just the old code: OK becomes the default button once none is
// empty, and stops being it when one is emptied.
void TfrmVCEdit::edtOldVCChange() {
    const bool allFilled = !view_.CodeEmpty("edtNewVC") && !view_.CodeEmpty("edtOldVC") &&
                           !view_.CodeEmpty("edtConfirmVC");
    view_.SetDefaultButton(allFilled ? "btnOK" : "");
}

}  // namespace signon
