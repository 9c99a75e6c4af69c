// The sign-on window's form, and the two sign-on steps the connect sequence runs
// around it. SetSignonComponent names the client component every sign-on call
// goes through; RunSignOn asks the server for its sign-on set-up, fills the status
// strip and says whether the codes are asked at all. The window's OK hands both
// codes to the sign-on flow (signon/SignonFlow) and acts on what it says; the
// outcome is left in Tag (1: signed on), which the connect sequence reads once
// the window has closed. The window also applies the stored preferences when it
// is created, offers them through "&Properties..." on its own menu (right mouse
// button anywhere in the window, the context-menu key, Shift+F10), and stores
// the remembered place and size when it closes.
//
// Codes are never shown, logged or kept: the fields are emptied as soon as the
// codes have been read.
//
// The form holds its state, texts, places and rules; a back end builds the
// window from DesignParts() and does what the form tells its view (signon/qt
// for Qt). The form is also the sign-on window as its preferences reach it.
#pragma once

#include "platform/forms/Geometry.h"
#include "platform/forms/Parts.h"
#include "signon/Sgnoncnf.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rpc { class TRPCKavro; }

namespace signon {

// The stored preferences as they place the window and dress its introduction.
struct SignonLooks {
    forms::Size outer;
    bool centred = true;                  // centred when shown: topLeft is ignored
    std::optional<forms::Point> topLeft;  // from a stored geometry
    int introColour = 0;                  // 0: cream; any other index: white
    std::optional<SignonFont> introFont;  // none: the window's own
};

// The sign-on window's preferences as its form uses them: read when the window
// is created, their window opened from its menu on this sign-on window, and the
// remembered geometry stored when it closes (rules of signon/Sgnoncnf).
class SignonPreferences {
public:
    virtual ~SignonPreferences() = default;
    virtual SignonLooks Read() = 0;
    virtual void Open(SignonWindowTarget& signon) = 0;
    virtual void StoreRememberedGeometry(const forms::Point& topLeft, const forms::Size& outer) = 0;
};
// The preferences as stored, with their platform's window.
SignonPreferences& StoredSignonPreferences();

// What the sign-on form asks of its window. Parts are named as in
// TfrmSignon::DesignParts().
class TfrmSignonView {
public:
    virtual ~TfrmSignonView() = default;
    // A status value: the whole text, fitted into the room its part has when
    // placed; `spoken` is what a screen reader says of it.
    virtual void SetStatusText(const std::string& part, const std::string& text, const std::string& spoken) = 0;
    // introText's lines, replacing what it held.
    virtual void SetIntroLines(const std::vector<std::string>& lines) = 0;
    virtual void SetIntroColour(const forms::Colour& colour) = 0;
    virtual void SetIntroFont(const SignonFont& font) = 0;
    // A code field's text as typed; the caller wipes the copy.
    virtual std::string ReadCode(const std::string& part) const = 0;
    // Empties a code field so that nothing of the code stays to undo.
    virtual void ForgetCode(const std::string& part) = 0;
    virtual void FocusPart(const std::string& part) = 0;
    // Places a part in its parent's inside.
    virtual void PlacePart(const std::string& part, const forms::Rect& place) = 0;
    // The width a label's caption takes in its own font.
    virtual int CaptionWidth(const std::string& part) const = 0;
    virtual forms::Size InsideSize() const = 0;
    virtual forms::Size OuterSize() const = 0;
    virtual void SetOuterSize(const forms::Size& outer) = 0;
    virtual forms::Point OuterPlace() const = 0;
    virtual void MoveTo(const forms::Point& topLeft) = 0;
    // Centres the window on the screen it is on.
    virtual void CentreOnScreen() = 0;
    // Whether a window placed with its outer top-left there shows enough of its
    // caption on some screen to be seen and dragged.
    virtual bool CaptionOnSomeScreen(const forms::Point& topLeft, const forms::Size& outer) const = 0;
    // Appends an item to the window's menu; choosing it runs WMSysCommand(command).
    virtual void AddMenuItem(const std::string& caption, int command) = 0;
    // The help-file setting of the application: set for as long as the window is
    // open, then put back as it was.
    virtual void SetHelpFile(const std::string& file) = 0;
    virtual void PutBackHelpFile() = 0;
    // The sign-on message window, owned by this window, shown modally.
    virtual void ShowSignonMessage(const std::vector<std::string>& lines) = 0;
    // Shows the window modally until it closes.
    virtual void ShowModal() = 0;
    virtual void Close() = 0;
};

class TfrmSignon final : public SignonWindowTarget {
public:
    static constexpr const char* kName = "frmSignon";
    static constexpr const char* kCaption = "TOLVANE Sign-on";
    // The inside as laid out; the window is not rescaled for the screen's font size.
    static constexpr forms::Size kLaidOut{500, 314};
    // Fonts by their sizes in pixels: the window's "System", the status strip's
    // "MS Sans Serif" (its values bold).
    static constexpr const char* kFontFamily = "System";
    static constexpr int kFontPixels = 18;
    static constexpr const char* kStatusFontFamily = "MS Sans Serif";
    static constexpr int kStatusFontPixels = 15;
    static constexpr forms::Colour kCream{0xFF, 0xFB, 0xF0};
    static constexpr forms::Colour kWhite{0xFF, 0xFF, 0xFF};
    static constexpr int kHelpTopic = 1;
    static constexpr int kPropertiesCommand = 1;
    static constexpr const char* kPropertiesItem = "&Properties...";
    static constexpr int kPanel7Height = 120;
    static constexpr int kPanel8Width = 349;
    static constexpr int kStripHeight = 26;
    static constexpr int kIntroBorder = 4;

    // The status strip's four sunken boxes, left to right.
    struct StatusBox {
        const char* box;
        const char* caption;  // its label
        const char* value;    // the label RunSignOn fills
        const char* spoken;   // what a screen reader says before the value
        int width;
    };
    static constexpr StatusBox kStatusBoxes[4] = {{"Bevel2", "Label3", "lblServer", "Server: ", 165},
                                                  {"Bevel3", "Label4", "lblVolume", "Volume: ", 109},
                                                  {"Bevel4", "Label5", "lblUCI", "UCI: ", 85},
                                                  {"Bevel5", "Label6", "lblPort", "Port: ", 117}};

    // The view must outlive the form; the form's own component is RpckiKavro.
    explicit TfrmSignon(TfrmSignonView& view, SignonPreferences& preferences = StoredSignonPreferences());
    ~TfrmSignon() override;

    // The outcome: 0 until the user is signed on, then 1.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // The window's own component, used only when none has been named.
    rpc::TRPCKavro& RpckiKavro() { return *RpckiKavro_; }
    // The named sign-on component, else RpckiKavro.
    rpc::TRPCKavro& Component();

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
    // As the preferences reach the window: its outer geometry, and the
    // introduction's background (0: cream; any other index: white) and font.
    forms::Point TopLeft() const override;
    forms::Size OuterSize() const override;
    void SetOuterSize(forms::Size outer) override;
    void CentreOnScreen() override;
    void SetIntroBackground(int colourIndex) override;
    void SetIntroFont(const SignonFont& font) override;
    // Whether the window is centred when it is next shown.
    bool CentredWhenShown() const { return centreWhenShown_; }
    // Shows the window modally (unless marked for disposal); throws the
    // sign-on's failure when there is one, else returns Tag.
    int ShowModal();

    // Places every part for the window's inside as it now is.
    void LayOut();

    // Handlers, as the form names them.
    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOkClick();
    void btnCancelClick();
    // The window menu's commands: 1 opens the sign-on preferences.
    void WMSysCommand(int command);

    static forms::PartList DesignParts();

private:
    void OkAction();

    TfrmSignonView& view_;
    SignonPreferences& preferences_;
    std::unique_ptr<rpc::TRPCKavro> RpckiKavro_;
    int tag_ = 0;
    std::exception_ptr setupFailure_;
    std::exception_ptr signonFailure_;
    bool centreWhenShown_ = true;
};

// A sign-on window on this platform with its form; each back end has its own.
class TfrmSignonWindow {
public:
    virtual ~TfrmSignonWindow() = default;
    virtual TfrmSignon& Form() = 0;
};
std::unique_ptr<TfrmSignonWindow> NewSignonWindow();

// The process-wide sign-on window, which RunSignOn, the OK action and the
// preferences act on. Created and disposed of by the connect sequence; creating
// a second one while one exists throws platform::Exception.
TfrmSignon& CreateSignonWindow();
void DisposeSignonWindow();
TfrmSignon* CurrentSignonWindow();

// Names the component for the sign-on calls (not owned); null: each form's own.
void SetSignonComponent(rpc::TRPCKavro* component);

// "QLN SIGNON SETUP" into the form's status strip; true when the two codes are
// to be asked. When the call itself fails, the error is kept in the form, which
// is marked for disposal, and the answer is true; a reply of fewer than four
// lines throws platform::EListError.
bool RunSignOn(TfrmSignon& form);
// RunSignOn on the process-wide window.
bool RunSignOn();

}  // namespace signon
