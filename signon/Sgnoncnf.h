// The sign-on window's preferences: where it is placed, how large it is, and the
// background and font of its introduction text. Four text values under
// Software\Tolvane\Signon, each written back with its default when missing or
// empty, and the preferences window TSignonConfiguration that edits them.
//
//   SignonPos      mode, or mode^top^left      0 Center, 1 Current, 2 Remember
//   SignonSiz      mode, or mode^width^height  0 Normal, 1 Current, 2 Remember
//   IntroBackClr   index                       0 Cream, 1 White
//   IntroTextFont  name^size in points         "System^14"
//
// Current stores the geometry once, when the preferences are accepted; Remember
// stores it at every close of the sign-on window. The process holds the last text
// read or written of SignonPos, SignonSiz and IntroTextFont, and the sign-on
// window's creation and close work on those copies.
#pragma once

#include "platform/ui/FormParts.h"

#include <QDialog>
#include <QPoint>
#include <QSize>

#include <optional>
#include <string>

#include "shared/Names.h"

class QFrame;
class QGroupBox;
class QPushButton;

namespace platform::ui {
class TFontDialog;
}
namespace platform::ui {
class TRadioGroup;
}

inline constexpr int kNormalWidth = 500;
inline constexpr int kNormalHeight = 300;

class TSignonConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit TSignonConfiguration(QWidget* owner = nullptr);

    platform::ui::TRadioGroup& WindowPosition() const { return *rgrWindowPosition; }
    platform::ui::TRadioGroup& WindowSize() const { return *rgrWindowSize; }
    platform::ui::TRadioGroup& IntroBackClr() const { return *rgrIntroBackClr; }
    platform::ui::TFontDialog& FontDialog() const { return *FontDialog1; }

    // Handlers, as the form names them.
    void FormShow();
    void FormClose();
    void OKBtnClick();
    void btnDefaultsClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QFrame* Bevel1;
    platform::ui::TRadioGroup* rgrWindowPosition;
    platform::ui::TRadioGroup* rgrWindowSize;
    platform::ui::TRadioGroup* rgrIntroBackClr;
    platform::ui::TFontDialog* FontDialog1;
    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* btnDefaults;
    QPushButton* HelpBtn;
    platform::ui::KeptHelpFile helpFile_;
    bool shown_ = false;
};

// Reads the four values into the window's choices and font, and the held copies.
// An IntroBackClr or a font size that is not a whole number throws
// platform::EConvertError and ends the reading there.
void ReadSignonPrefs(TSignonConfiguration& window);
// Builds the four values from the window's choices and font and the sign-on
// window's geometry, updates the held copies and writes the values.
void WriteSignonPrefs(TSignonConfiguration& window);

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
