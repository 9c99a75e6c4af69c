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
//
// The form holds the choices, texts, places and rules, and reads and stores the
// values with no window at all; a back end builds the window from DesignParts()
// and does what the form tells its view (signon/qt for Qt).
#pragma once

#include "platform/forms/Geometry.h"
#include "platform/forms/Parts.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace signon {

inline constexpr int kNormalWidth = 500;
inline constexpr int kNormalHeight = 300;

// A group of exclusive choices, chosen by index: an index above the last choice
// selects the last one, a negative index selects none (-1).
class TChoiceGroup {
public:
    explicit TChoiceGroup(int count) : count_(count) {}
    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);
    int Count() const { return count_; }

private:
    int count_;
    int index_ = -1;
};

// A font as the preferences hold it: by its name, sized in points as stored, or
// in pixels as the font chooser starts.
struct SignonFont {
    std::string name;
    int size = 0;
    bool inPixels = false;

    // Pixels count at 96 to the inch.
    int PointSize() const;
    friend bool operator==(const SignonFont&, const SignonFont&) = default;
};

// The font chooser's state: the font it holds.
class TFontChoice {
public:
    const SignonFont& Font() const { return font_; }
    void SetFont(SignonFont font) { font_ = std::move(font); }

private:
    SignonFont font_;
};

// The sign-on window as its preferences reach it: its geometry with the frame,
// in desktop pixels, and its introduction text.
class SignonWindowTarget {
public:
    virtual ~SignonWindowTarget() = default;
    virtual forms::Point TopLeft() const = 0;
    virtual forms::Size OuterSize() const = 0;
    virtual void SetOuterSize(forms::Size outer) = 0;
    virtual void CentreOnScreen() = 0;
    // 0 Cream, any other White.
    virtual void SetIntroBackground(int colourIndex) = 0;
    virtual void SetIntroFont(const SignonFont& font) = 0;
};

// What the preferences form asks of its window. Parts are named as in
// TSignonConfiguration::DesignParts().
class TSignonConfigurationView {
public:
    virtual ~TSignonConfigurationView() = default;
    // Shows a choice group's index as chosen (-1: none).
    virtual void ShowChoice(const std::string& part, int index) = 0;
    // Opens the font chooser modally on `current`; the font chosen, or none
    // when the chooser was cancelled.
    virtual std::optional<SignonFont> ChooseFont(const SignonFont& current) = 0;
    // The application's help file: set while the window shows, then put back.
    virtual void KeepHelpFile(const std::string& file) = 0;
    virtual void PutBackHelpFile() = 0;
    virtual void ShowHelpTopic(int topic) = 0;
    virtual void FocusPart(const std::string& part) = 0;
    // Shows the window modally; true when it closed with the OK result.
    virtual bool ShowModal() = 0;
    // Closes the window with the OK result (true) or the cancel result.
    virtual void Close(bool ok) = 0;
};

class TSignonConfiguration {
public:
    static constexpr const char* kName = "SignonConfiguration";
    static constexpr const char* kCaption = "Sign-on Properties";
    // The inside; a fixed dialog centred on the screen.
    static constexpr forms::Size kInnerSize{401, 265};
    // The window's font, in pixels, bold and black.
    static constexpr const char* kFontFamily = "MS Sans Serif";
    static constexpr int kFontPixels = 11;
    static constexpr int kHelpTopic = 2;
    static constexpr int kDefaultsHelpTopic = 4;
    static constexpr const char* kResetQuestion = "Are you sure you want to reset all settings to their defaults?";

    // The choices of each group, in index order, and its columns.
    struct ChoiceGroupDesign {
        const char* part;
        std::vector<std::string> items;
        int columns;
    };
    static const std::vector<ChoiceGroupDesign>& ChoiceGroups();

    // A window that is never shown: it reads, holds and writes the values only.
    TSignonConfiguration();
    // A window shown through `view`; `signon` is the sign-on window the choices
    // apply to, or none. Both must outlive the form.
    explicit TSignonConfiguration(TSignonConfigurationView& view, SignonWindowTarget* signon = nullptr);

    TChoiceGroup& WindowPosition() { return position_; }
    TChoiceGroup& WindowSize() { return size_; }
    TChoiceGroup& IntroBackClr() { return colour_; }
    TFontChoice& FontDialog() { return font_; }
    // The choices shown, by their parts' names.
    TChoiceGroup& Choices(const std::string& part);
    SignonWindowTarget* SignonWindow() const { return signon_; }

    // Sets a choice and shows it.
    void Choose(const std::string& part, int index);
    // The person chose in the window: the group's state follows.
    void ChoiceClick(const std::string& part, int index);

    // On creation: the focus on OKBtn.
    void FormCreate();
    bool ShowModal();

    // Handlers, as the form names them.
    void FormShow();
    void FormClose();
    void OKBtnClick();
    void CancelBtnClick();
    void btnDefaultsClick();
    void Button1Click();
    void HelpBtnClick();
    // F1: the help topic of the part with the focus, or the window's.
    void HelpKey(const std::string& focusedPart);

    static forms::PartList DesignParts();

private:
    TSignonConfigurationView* view_ = nullptr;
    SignonWindowTarget* signon_ = nullptr;
    TChoiceGroup position_{3};
    TChoiceGroup size_{3};
    TChoiceGroup colour_{2};
    TFontChoice font_;
};

// Reads the four values into the window's choices and font, and the held copies.
// An IntroBackClr or a font size that is not a whole number throws
// platform::EConvertError and ends the reading there.
void ReadSignonPrefs(TSignonConfiguration& window);
// Builds the four values from the window's choices and font and the sign-on
// window's geometry, updates the held copies and writes the values.
void WriteSignonPrefs(TSignonConfiguration& window);

// Where the sign-on window goes, from its two choices and the held geometry.
struct SignonWindowPlace {
    bool centred = true;  // centred when shown: top-left is ignored
    forms::Size outer{kNormalWidth, kNormalHeight};
    std::optional<forms::Point> topLeft;  // set from a stored geometry
};
SignonWindowPlace PlaceSignonWindowFrom(int sizeChoice, int positionChoice);

// The sign-on window's close: a Remember mode takes its size and place into the
// held copy and the store.
void StoreRememberedGeometry(forms::Point topLeft, forms::Size outer);

// A preferences window on this platform with its form; each back end has its
// own. It applies the choices to `signon`, the sign-on window that opened it, or
// to none; `signon` must outlive it.
class TSignonConfigurationWindow {
public:
    virtual ~TSignonConfigurationWindow() = default;
    virtual TSignonConfiguration& Form() = 0;
};
std::unique_ptr<TSignonConfigurationWindow> NewSignonConfigurationWindow(SignonWindowTarget* signon);

}  // namespace signon
