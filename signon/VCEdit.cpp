#include "signon/VCEdit.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/textcase.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FormKeys.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Text.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "signon/SignonReplies.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace platform::ui;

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

std::string ErrorClassName(std::exception_ptr error) {
    std::string name = "Exception";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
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

TVCEdit::TVCEdit(QObject* owner) : QObject(owner) { setObjectName("VCEdit"); }

TVCEdit::~TVCEdit() { Wipe(oldVC_); }

bool TVCEdit::ChangeVC() {
    bool answer = false;
    try {
        auto form = std::make_unique<TfrmVCEdit>();
        form->SetEditor(this);
        if (!oldVC_.empty()) form->LockOldCode(oldVC_);
        answer = form->exec() == QDialog::Accepted;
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

QLabel* CaptionFor(QWidget* parent, const char* name, const char* caption, QLineEdit* field, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(field);
    label->setGeometry(16, top + 3, 140, 15);
    return label;
}

}  // namespace

TfrmVCEdit::TfrmVCEdit(QWidget* owner)
    : QDialog(owner, kFixedDialogFlags) {
    setObjectName("frmVCEdit");
    setWindowTitle("Change TOLVANE Verify Code");
    setFont(PixelFont("MS Sans Serif", 11));

    edtOldVC = MakeCodeField(this, "edtOldVC", "Old verify code", false);
    edtNewVC = MakeCodeField(this, "edtNewVC", "New verify code", false);
    edtConfirmVC = MakeCodeField(this, "edtConfirmVC", "Confirm new verify code", false);
    edtOldVC->setGeometry(160, 16, 121, 21);
    edtNewVC->setGeometry(160, 48, 121, 21);
    edtConfirmVC->setGeometry(160, 80, 121, 21);
    lblOldVC = CaptionFor(this, "lblOldVC", "&Old verify code:", edtOldVC, 16);
    lblNewVC = CaptionFor(this, "lblNewVC", "&New verify code:", edtNewVC, 48);
    lblConfirmVC = CaptionFor(this, "lblConfirmVC", "Con&firm new verify code:", edtConfirmVC, 80);

    using platform::ui::ButtonKind;
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setAccessibleName("OK");
    btnOK->setGeometry(304, 14, 81, 25);
    btnCancel = platform::ui::NewKindButton(ButtonKind::Cancel, this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(304, 46, 81, 25);
    btnHelp = platform::ui::NewKindButton(ButtonKind::Help, this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setGeometry(304, 78, 81, 25);

    // OK is the default button only while all three fields hold text, so no
    // button takes Return on its own: the form's keys decide (a focused button
    // still takes it).
    for (QPushButton* button : {btnOK, btnCancel, btnHelp}) button->setAutoDefault(false);
    auto* keys = platform::ui::FormKeys::Of(this);
    keys->SetCancelButton(btnCancel);

    setTabOrder(edtOldVC, edtNewVC);
    setTabOrder(edtNewVC, edtConfirmVC);
    setTabOrder(edtConfirmVC, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    using platform::ui::Guarded;
    connect(btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    for (QLineEdit* field : {edtOldVC, edtNewVC, edtConfirmVC})
        connect(field, &QLineEdit::textChanged, this, Guarded([this] { edtOldVCChange(); }));
    edtNewVC->installEventFilter(this);

    SetOuterSize(this, 411, 164);
    setFixedSize(size());
    move(197, 197);
    edtOldVC->setFocus();
    UpdateDefaultButton();
}

void TfrmVCEdit::LockOldCode(const std::string& code) {
    QPalette face = edtOldVC->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    edtOldVC->setPalette(face);
    edtOldVC->setEnabled(false);
    edtOldVC->setText(Text(code));
    edtNewVC->setFocus();
}

TRPCKavro& TfrmVCEdit::Component() const {
    if (!editor_ || !editor_->RPCKavro()) throw platform::Exception(kNoComponent);
    return *editor_->RPCKavro();
}

void TfrmVCEdit::btnOKClick() {
    if (!editor_) throw platform::Exception(kNoComponent);
    std::string oldCode = Bytes(edtOldVC->text());
    std::string newCode = Bytes(edtNewVC->text());
    std::string confirmation = Bytes(edtConfirmVC->text());
    struct WipeOnExit {
        std::string* codes[3];
        ~WipeOnExit() {
            for (std::string* code : codes) Wipe(*code);
        }
    } wipe{{&oldCode, &newCode, &confirmation}};
    // The new code and its confirmation are typed again.
    const auto askNewCodeAgain = [this] {
        ForgetCode(edtNewVC);
        ForgetCode(edtConfirmVC);
        edtNewVC->setFocus();
    };

    switch (CheckVerifyCodes(oldCode, newCode, confirmation, editor_->mismatchCount_)) {
    case VerifyCodeStep::SameAsCurrent:
        ReportNotChanged("The new code is the same as the current one.");
        askNewCodeAgain();
        return;
    case VerifyCodeStep::Mismatch:
        ForgetCode(edtNewVC);
        ForgetCode(edtConfirmVC);
        ReportNotChanged("The confirmation code does not match.");
        edtNewVC->setFocus();
        return;
    case VerifyCodeStep::MismatchTryAgain:
        ForgetCode(edtConfirmVC);
        ReportNotChanged("The confirmation code does not match.  Try again.");
        edtConfirmVC->setFocus();
        return;
    case VerifyCodeStep::Send: break;
    }

    TRPCKavro& rpc = Component();
    rpc.SetRemoteProcedure("QLN CVC");
    TParamRecord& param = rpc.Param(0);
    param.SetKind(pkLiteral);
    param.SetValue(Scramble(platform::UpperCase(oldCode)) + "^" + Scramble(platform::UpperCase(newCode)) + "^" +
                   Scramble(platform::UpperCase(confirmation)));
    // The new code has been sent: it does not stay in the window, whatever the
    // server answers.
    bool changed = false;
    try {
        rpc.RunProcedure();
        changed = ReplyLine(rpc.Results(), 0) == "0";
    } catch (...) {
        askNewCodeAgain();
        throw;
    }
    if (changed) {
        platform::ShowMessage("Your VERIFY CODE has been changed");
        accept();
        return;
    }
    const ReplyLines& reply = rpc.Results();
    ReportNotChanged(reply.size() >= 2 ? reply[1] : std::string());
    askNewCodeAgain();
}

void TfrmVCEdit::btnHelpClick() {
    if (!editor_) throw platform::Exception(kNoComponent);
    if (editor_->helpText_.empty()) {
        // A failed call leaves the text empty, so the next Help asks again.
        TRPCKavro& rpc = Component();
        rpc.SetRemoteProcedure("QLN AV HELP");
        rpc.RunProcedure();
        std::string text = rpc.Results().empty() ? std::string() : rpc.Results().front();
        text = "Enter a new verify code and then confirm it.\r\r" + text;
        if (editor_->oldVC_.empty()) text = "Enter your current verify code first.\r\n" + text;
        editor_->helpText_ = text;
    }
    platform::ShowMessage(editor_->helpText_);
}

void TfrmVCEdit::edtNewVCExit() {
    if (!editor_ || !edtNewVC->isModified()) return;
    editor_->mismatchCount_ = 0;
    edtNewVC->setModified(false);
}

void TfrmVCEdit::edtOldVCChange() { UpdateDefaultButton(); }

void TfrmVCEdit::UpdateDefaultButton() {
    const bool allFilled = !edtNewVC->text().isEmpty() && !edtOldVC->text().isEmpty() &&
                           !edtConfirmVC->text().isEmpty();
    btnOK->setDefault(allFilled);
    platform::ui::FormKeys::Of(this)->SetDefaultButton(allFilled ? btnOK : nullptr);
}

bool TfrmVCEdit::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field for another control of the window; another window taking
    // the focus for a moment (a message box) does not count.
    if (watched == edtNewVC && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            platform::ui::RunGuarded([this] { edtNewVCExit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmVCEdit::done(int result) {
    for (QLineEdit* field : {edtOldVC, edtNewVC, edtConfirmVC}) ForgetCode(field);
    QDialog::done(result);
}
