// The sign-on preferences on Qt: the window built from the form's parts and its
// font chooser (signon/Sgnoncnf).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/ui/FormParts.h"
#include "signon/Sgnoncnf.h"

#include <QDialog>
#include <QFont>

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class TFontDialog;
}

namespace signon {

// A stored font as a Qt font, and back: the name as it stands, the size in
// points (a font sized in pixels is counted in points).
QFont ToQFont(const SignonFont& font);
SignonFont FromQFont(const QFont& font);

class TSignonConfigurationQt : public QDialog, public TSignonConfigurationWindow, private TSignonConfigurationView {
    Q_OBJECT
public:
    // `signon`: the sign-on window the choices apply to, or none; it must
    // outlive this window. The window has no owner of its own.
    explicit TSignonConfigurationQt(SignonWindowTarget* signon = nullptr);
    ~TSignonConfigurationQt() override;

    TSignonConfiguration& Form() override { return form_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowChoice(const std::string& part, int index) override;
    std::optional<SignonFont> ChooseFont(const SignonFont& current) override;
    void KeepHelpFile(const std::string& file) override;
    void PutBackHelpFile() override;
    void ShowHelpTopic(int topic) override;
    void FocusPart(const std::string& part) override;
    bool ShowModal() override;
    void Close(bool ok) override;

    forms::qt::PartWidgets widgets_;
    platform::ui::TFontDialog* FontDialog1;
    platform::ui::KeptHelpFile helpFile_;
    TSignonConfiguration form_;
    bool shown_ = false;
};

}  // namespace signon
