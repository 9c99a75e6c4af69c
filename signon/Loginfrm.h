// The sign-on window and the two sign-on steps the connect sequence runs around
// it. SetSignonComponent names the client component every sign-on call goes
// through; RunSignOn asks the server for its sign-on set-up, fills the status
// strip and says whether the codes are asked at all. The window's OK sends both
// codes, scrambled, in one call and acts on the server's verdict; the outcome is
// left in Tag (1: signed on), which the connect sequence reads once the window
// has closed. The window also applies the stored preferences when it is created,
// offers them through "&Properties..." on its own menu (right mouse button
// anywhere in the window, the context-menu key, Shift+F10), and stores the
// remembered place and size when it closes.
//
// Codes are never shown, logged or kept: the fields are emptied as soon as the
// codes have been sent.
#pragma once

#include "platform/ui/FormParts.h"

#include <QDialog>
#include <QPointer>

#include <exception>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TRPCKavro;

class TfrmSignon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSignon(QWidget* owner = nullptr);
    ~TfrmSignon() override;

    // The outcome: 0 until the user is signed on, then 1.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // The window's own component, used only when none has been named.
    TRPCKavro& RpckiKavro() { return *RpckiKavro_; }
    // The named sign-on component, else RpckiKavro.
    TRPCKavro& Component();

    // RunSignOn's set-up call failed: the window keeps the error and is never
    // shown or used again.
    void MarkForDisposal(std::exception_ptr failure) { setupFailure_ = failure; }
    bool MarkedForDisposal() const { return setupFailure_ != nullptr; }
    std::exception_ptr SetupFailure() const { return setupFailure_; }
    // The server's reply to the codes could not be read: the window closed, and
    // the sign-on fails with this error.
    std::exception_ptr SignonFailure() const { return signonFailure_; }

    void SetStatus(const std::string& server, const std::string& volume, const std::string& uci,
                   const std::string& port);
    // 0: cream; any other index: white.
    void SetIntroBackground(int colourIndex);
    void SetIntroFont(const QFont& font);
    // Whether the window is centred when it is next shown.
    bool CentredWhenShown() const { return centreWhenShown_; }

    // Handlers, as the form names them.
    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOkClick();
    void btnCancelClick();
    // The window menu's commands: 1 opens the sign-on preferences.
    void WMSysCommand(int command);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OkAction();
    void LayOut();
    // Opens the window's menu; afterwards the focus goes back to `returnTo`.
    void ShowSystemMenu(const QPoint& globalPos, QWidget* returnTo);

    int tag_ = 0;
    std::exception_ptr setupFailure_;
    std::exception_ptr signonFailure_;
    bool centreWhenShown_ = true;
    bool shown_ = false;
    QPointer<QWidget> focusBeforeMenuPress_;
    platform::ui::KeptHelpFile helpFile_;

    std::unique_ptr<TRPCKavro> RpckiKavro_;
    platform::ui::BevelPanel Panel1;
    QPlainTextEdit* introText;
    QWidget* Panel7;
    QLabel* Image1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* lblServer;
    QLabel* lblVolume;
    QLabel* lblUCI;
    QLabel* lblPort;
    QFrame* Bevel1;
    QFrame* Bevel2;
    QFrame* Bevel3;
    QFrame* Bevel4;
    QFrame* Bevel5;
    QWidget* Panel8;
    QLabel* Label1;
    QLineEdit* accessCode;
    QLabel* Label2;
    QLineEdit* verifyCode;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QMenu* SystemMenu;
};

// The process-wide sign-on window, which RunSignOn, the OK action and the
// preferences act on. Created and disposed of by the connect sequence; creating
// a second one while one exists throws platform::Exception.
TfrmSignon& CreateSignonWindow();
void DisposeSignonWindow();
TfrmSignon* CurrentSignonWindow();

// Names the component for the sign-on calls (not owned).
void SetSignonComponent(TRPCKavro* component);

// "QLN SIGNON SETUP" into the status strip; true when the two codes are to be
// asked. When the call itself fails, the error is kept in the window, which is
// marked for disposal, and the answer is true; a reply of fewer than four lines
// throws platform::EListError.
bool RunSignOn();
