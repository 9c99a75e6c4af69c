// Changing a verify code: TVCEdit opens TfrmVCEdit, checks the current code, the
// new one and its confirmation, and sends them scrambled to the server, which
// accepts or rejects the change.
//
// The caller creates a TVCEdit, sets RPCKavro to a connected component, calls
// ChangeVCFrom or ChangeVC, and frees it when done. MismatchCount and HelpText
// belong to the component, so they carry over from one showing to the next.
#pragma once

#include <QDialog>
#include <QObject>

#include <exception>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TRPCKavro;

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

class TVCEdit : public QObject {
    Q_OBJECT
public:
    explicit TVCEdit(QObject* owner = nullptr);
    ~TVCEdit() override;

    // The client component the calls go through; not owned.
    TRPCKavro* RPCKavro() const { return rpcKavro_; }
    void SetRPCKavro(TRPCKavro* component) { rpcKavro_ = component; }

    // Opens the window modally; true when the server accepted a new code.
    bool ChangeVC();
    // The same, with the current code given: its field comes filled and locked.
    bool ChangeVCFrom(const std::string& currentCode);

    const std::string& OldVC() const { return oldVC_; }
    int MismatchCount() const { return mismatchCount_; }
    const std::string& HelpText() const { return helpText_; }

private:
    friend class TfrmVCEdit;
    TRPCKavro* rpcKavro_ = nullptr;
    std::string oldVC_;
    int mismatchCount_ = 0;
    std::string helpText_;
};

// "Your VERIFY code was not changed.\r" + reason + "\r" in a plain message box.
void ReportNotChanged(const std::string& reason);

class TfrmVCEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVCEdit(QWidget* owner = nullptr);

    // The component that opened the window.
    TVCEdit* Editor() const { return editor_; }
    void SetEditor(TVCEdit* editor) { editor_ = editor; }

    // Handlers, as the form names them.
    void btnOKClick();
    void btnHelpClick();
    void edtNewVCExit();
    void edtOldVCChange();

    // Gives the current code: the field is filled, shown as a button face and locked.
    void LockOldCode(const std::string& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    TRPCKavro& Component() const;
    void UpdateDefaultButton();

    TVCEdit* editor_ = nullptr;
    QLabel* lblOldVC;
    QLabel* lblNewVC;
    QLabel* lblConfirmVC;
    QLineEdit* edtOldVC;
    QLineEdit* edtNewVC;
    QLineEdit* edtConfirmVC;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
};

// The class name of an error, as the verify code change reports one.
std::string ErrorClassName(std::exception_ptr error);
