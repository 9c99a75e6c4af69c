// The sign-on preferences on Qt: the window built from the form's parts, its
// font chooser, and the sign-on window's geometry and fonts in Qt's terms
// (signon/Sgnoncnf).
#pragma once

#include "platform/forms/qt/QtForms.h"
#include "platform/ui/FormParts.h"
#include "signon/Sgnoncnf.h"

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class TFontDialog;
}

// A stored font as a Qt font, and back: the name as it stands, the size in
// points (a font sized in pixels is counted in points).
QFont ToQFont(const SignonFont& font);
SignonFont FromQFont(const QFont& font);

// Where the sign-on window goes, from its two choices and the held geometry.
struct SignonPlacement {
    bool centred = true;            // centred when shown: top-left is ignored
    QSize outer{kNormalWidth, kNormalHeight};
    std::optional<QPoint> topLeft;  // set from a stored geometry
};
SignonPlacement PlaceSignonWindow(int sizeChoice, int positionChoice);

// The sign-on window's close: a Remember mode takes its size and place into the
// held copy and the store.
void StoreRememberedGeometry(QPoint topLeft, QSize outer);

class TSignonConfigurationQt : public QDialog, public TSignonConfigurationWindow, private TSignonConfigurationView {
    Q_OBJECT
public:
    // `signon`: the sign-on window the choices apply to, or none; it must
    // outlive this window. The window has no owner of its own.
    explicit TSignonConfigurationQt(std::unique_ptr<SignonWindowTarget> signon = nullptr);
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
    std::unique_ptr<SignonWindowTarget> signon_;
    TSignonConfiguration form_;
    bool shown_ = false;
};
