// Changing a verify code: TVCEdit opens TfrmVCEdit, checks the current code, the
// new one and its confirmation, and sends them scrambled to the server, which
// accepts or rejects the change.
//
// The caller creates a TVCEdit, sets RPCKavro to a connected component, calls
// ChangeVCFrom or ChangeVC, and frees it when done. MismatchCount and HelpText
// belong to the component, so they carry over from one showing to the next.
//
// The form holds every text, place and rule; a back end builds the window from
// DesignParts() and does what the form tells its view (signon/qt for Qt).
#pragma once

#include "platform/forms/Geometry.h"
#include "platform/forms/Parts.h"

#include <exception>
#include <memory>
#include <string>

namespace rpc { class TRPCKavro; }

namespace signon {

// What the OK action does with the three codes as typed.
enum class VerifyCodeStep {
    SameAsCurrent,     // report, empty the new code and its confirmation
    MismatchTryAgain,  // the first three mismatches: empty the confirmation only
    Mismatch,          // the fourth and later: empty both
    Send,
};
// Counts a mismatch in `mismatchCount`.
VerifyCodeStep CheckVerifyCodes(const std::string& oldCode, const std::string& newCode,
                                const std::string& confirmation, int& mismatchCount);

class TVCEdit {
public:
    TVCEdit() = default;
    ~TVCEdit();
    TVCEdit(const TVCEdit&) = delete;
    TVCEdit& operator=(const TVCEdit&) = delete;

    // The client component the calls go through; not owned.
    rpc::TRPCKavro* RPCKavro() const { return rpcKavro_; }
    void SetRPCKavro(rpc::TRPCKavro* component) { rpcKavro_ = component; }

    // Opens the window modally; true when the server accepted a new code.
    bool ChangeVC();
    // The same, with the current code given: its field comes filled and locked.
    bool ChangeVCFrom(const std::string& currentCode);

    const std::string& OldVC() const { return oldVC_; }
    int MismatchCount() const { return mismatchCount_; }
    const std::string& HelpText() const { return helpText_; }

private:
    friend class TfrmVCEdit;
    rpc::TRPCKavro* rpcKavro_ = nullptr;
    std::string oldVC_;
    int mismatchCount_ = 0;
    std::string helpText_;
};

// "Your VERIFY code was not changed.\r" + reason + "\r" in a plain message box.
void ReportNotChanged(const std::string& reason);

// The class name of an error, as the verify code change reports one.
std::string ErrorClassName(std::exception_ptr error);

// What the verify code form asks of its window. Parts are named as in
// TfrmVCEdit::DesignParts().
class TfrmVCEditView {
public:
    virtual ~TfrmVCEditView() = default;
    // A code field's text as typed; the caller wipes the copy.
    virtual std::string ReadCode(const std::string& part) const = 0;
    virtual bool CodeEmpty(const std::string& part) const = 0;
    // Empties a code field so that nothing of the code stays to undo, and
    // clears its changed mark.
    virtual void ForgetCode(const std::string& part) = 0;
    // Whether the user has changed the field's text since the mark was last
    // cleared; clears it.
    virtual bool TakeChanged(const std::string& part) = 0;
    // Fills a code field, gives it the colour of button faces and disables it.
    virtual void LockCode(const std::string& part, const std::string& code) = 0;
    virtual void FocusPart(const std::string& part) = 0;
    // The button Enter runs; empty: none, so Enter runs no button of its own.
    virtual void SetDefaultButton(const std::string& part) = 0;
    // Shows the window modally; true when it closed with the OK result.
    virtual bool ShowModal() = 0;
    // Closes the window with the OK result (true) or the cancel result.
    virtual void Close(bool ok) = 0;
};

class TfrmVCEdit {
public:
    static constexpr const char* kName = "frmVCEdit";
    static constexpr const char* kCaption = "Change TOLVANE Verify Code";
    // F1 opens this topic of the program's help; the Help button keeps the
    // server's rules.
    static constexpr int kHelpTopic = 6;
    // The outer size and place on the screen; fixed size, dialog border.
    static constexpr forms::Size kOuterSize{411, 164};
    static constexpr forms::Point kPlace{197, 197};
    // The form's font is given in pixels.
    static constexpr const char* kFontFamily = "MS Sans Serif";
    static constexpr int kFontPixels = 11;

    // The view must outlive the form.
    explicit TfrmVCEdit(TfrmVCEditView& view) : view_(view) {}

    // The component that opened the window.
    TVCEdit* Editor() const { return editor_; }
    void SetEditor(TVCEdit* editor) { editor_ = editor; }

    // On creation: the focus in the current code, no default button.
    void FormCreate();
    // Gives the current code: the field is filled, shown as a button face and locked.
    void LockOldCode(const std::string& code);
    bool ShowModal() { return view_.ShowModal(); }
    // On closing, whatever the result: the three fields forget their codes.
    void FormClose();

    // Handlers, as the form names them.
    void btnOKClick();
    void btnHelpClick();
    void edtNewVCExit();
    void edtOldVCChange();

    static forms::PartList DesignParts();

private:
    rpc::TRPCKavro& Component() const;
    void AskNewCodeAgain();

    TfrmVCEditView& view_;
    TVCEdit* editor_ = nullptr;
};

// A verify code window on this platform with its form; each back end has its own.
class TfrmVCEditWindow {
public:
    virtual ~TfrmVCEditWindow() = default;
    virtual TfrmVCEdit& Form() = 0;
};
std::unique_ptr<TfrmVCEditWindow> NewVCEditWindow();

}  // namespace signon
