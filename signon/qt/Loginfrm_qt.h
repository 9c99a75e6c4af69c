// The sign-on window on Qt: widgets built from its form's parts, which the form
// (signon/Loginfrm) fills, reads, empties, places and focuses; its own menu
// opens from the right mouse button, the context-menu key and Shift+F10.
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/ui/FormParts.h"
#include "signon/Loginfrm.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace signon {

// TfrmSignonView is a private base, so a caller holding a TfrmSignonQt cannot use the view's calls
// directly; it goes through Form() or TfrmSignonWindow. QDialog has to stay the first base,
// because Qt's meta-object code expects the QObject side to come first.
class TfrmSignonQt : public QDialog, public TfrmSignonWindow, private TfrmSignonView {
    Q_OBJECT
public:
    explicit TfrmSignonQt(QWidget* owner = nullptr);

    // Hands out a reference to a member, so it is good for as long as this window lives and no
    // longer.
    TfrmSignon& Form() override { return form_; }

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
    void SetIntroFont(const SignonFont& font) override;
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
    void CentreOnScreen() override;
    bool CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const override;
    void AddMenuItem(const std::string& caption, int command) override;
    void SetHelpFile(const std::string& file) override;
    void PutBackHelpFile() override;
    void ShowSignonMessage(const std::vector<std::string>& lines) override;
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
    // A QPointer goes null by itself when its widget is deleted, so a widget that disappears in
    // the meantime leaves null here and not a dangling pointer. Test it before use.
    QPointer<QWidget> focusBeforeMenuPress_;
    platform::ui::KeptHelpFile helpFile_;
    // Members are built in the order they are declared and destroyed in reverse, so standing last
    // means the form is built once the members above have their first values, and is gone before
    // they are.
    TfrmSignon form_;
};

}  // namespace signon
