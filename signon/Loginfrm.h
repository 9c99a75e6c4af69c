// The sign-on window on Qt: widgets built from its form's parts, which the form
// (signon/SignonForm) fills, reads, empties, places and focuses; its own menu
// opens from the right mouse button, the context-menu key and Shift+F10. What the
// window does, and the two sign-on steps around it, are the form's: see there.
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/ui/FormParts.h"
#include "signon/SignonForm.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QLineEdit;
class QMenu;
class QPlainTextEdit;

class TfrmSignon : public QDialog, private TfrmSignonView {
    Q_OBJECT
public:
    explicit TfrmSignon(QWidget* owner = nullptr);
    // The process-wide window forgets it.
    ~TfrmSignon() override;

    TfrmSignonForm& Form() { return form_; }

    // The form's, as the preferences and the connect sequence reach them.
    int Tag() const { return form_.Tag(); }
    TRPCKavro& Component() { return form_.Component(); }
    std::exception_ptr SetupFailure() const { return form_.SetupFailure(); }
    bool MarkedForDisposal() const { return form_.MarkedForDisposal(); }
    bool CentredWhenShown() const { return form_.CentredWhenShown(); }
    void SetIntroBackground(int colourIndex) { form_.SetIntroBackground(colourIndex); }
    // The preferences' font, as their window gives it.
    void SetIntroFont(const QFont& font);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetStatusText(const std::string& part, const std::string& text, const std::string& spoken) override;
    void SetIntroLines(const std::vector<std::string>& lines) override;
    void SetIntroColour(const forms::Colour& colour) override;
    std::string ReadCode(const std::string& part) const override;
    void ForgetCode(const std::string& part) override;
    void FocusPart(const std::string& part) override;
    void PlacePart(const std::string& part, const forms::Rect& place) override;
    int CaptionWidth(const std::string& part) const override;
    forms::Size InsideSize() const override;
    forms::Size OuterSize() const override;
    void SetOuterSize(const forms::Size& outer) override;
    forms::Point OuterPlace() const override;
    void MoveTo(const forms::Point& topLeft) override;
    bool CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const override;
    void AddMenuItem(const std::string& caption, int command) override;
    void SetHelpFile(const std::string& file) override;
    void PutBackHelpFile() override;
    void ShowSignonMessage(const std::vector<std::string>& lines) override;
    SignonLooks ReadPreferences() override;
    void OpenPreferences() override;
    void StoreRememberedGeometry(const forms::Point& topLeft, const forms::Size& outer) override;
    void ShowModal() override;
    void Close() override;

    QLineEdit* Field(const std::string& part) const;
    // Opens the window's menu; afterwards the focus goes back to `returnTo`.
    void ShowSystemMenu(const QPoint& globalPos, QWidget* returnTo);

    forms::qt::PartWidgets widgets_;
    platform::ui::BevelPanel Panel1;
    QPlainTextEdit* introText = nullptr;
    QMenu* SystemMenu = nullptr;
    bool shown_ = false;
    QPointer<QWidget> focusBeforeMenuPress_;
    platform::ui::KeptHelpFile helpFile_;
    TfrmSignonForm form_;
};

// The process-wide sign-on window, which RunSignOn, the OK action and the
// preferences act on. Created and disposed of by the connect sequence; creating
// a second one while one exists throws platform::Exception.
TfrmSignon& CreateSignonWindow();
void DisposeSignonWindow();
TfrmSignon* CurrentSignonWindow();

// RunSignOn (signon/SignonForm) on the process-wide window.
bool RunSignOn();
