/*
 * Drives the sign-on window: it lays out the parts, applies the stored preferences, shows the
 * server's introduction and hands the typed codes to a SignonFlow. Server calls go through the
 * component given to SetSignonComponent, or the form's own when none is set, so a shared component
 * has to be named before RunSignOn. CreateSignonWindow comes before the RunSignOn that takes no
 * form, and DisposeSignonWindow ends both the window and the naming. Results stay in the form: Tag
 * says whether the user is signed on, and a kept sign-on failure is thrown by ShowModal once the
 * window has closed.
 */
#include "signon/Loginfrm.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/forms/Codes.h"
#include "platform/guarded.h"
#include "rpc/Nqmut1.h"
#include "rpc/Trpck.h"
#include "signon/PendixHelp.h"
#include "signon/SignonFlow.h"
#include "signon/VCEdit.h"

#include <algorithm>

namespace signon {

using forms::FindPart;
using forms::MakePart;
using forms::PartKind;

namespace {

// Not owned: the component must stay alive until it is replaced or cleared, which
// DisposeSignonWindow also does.
rpc::TRPCKavro* signonComponent = nullptr;
// Owns the one process-wide window; form references handed out from it end with it.
std::unique_ptr<TfrmSignonWindow> signonWindow;

// The sign-on window's answers to the sign-on flow's prompts while a try runs.
class SignonWindowPrompts final : public SignonPrompts {
public:
    explicit SignonWindowPrompts(TfrmSignonView& view) : view_(view) {}

    // The window asks for the codes itself and hands each try to the flow.
    std::optional<TypedCodes> AskCodes() override { return std::nullopt; }
    void ShowNotice(SignonNotice notice, const std::string& text) override {
        if (notice == SignonNotice::Refused) platform::ShowMessage(text);
        else platform::ShowBoxOk(platform::BoxKind::Warning, text);
    }
    // The editor gets the component the flow is using and lives only for this call; its answer
    // goes back to the flow unchanged.
    bool ChangeVerifyCode(rpc::TRPCKavro& component, const std::string& currentCode) override {
        auto editor = std::make_unique<TVCEdit>();
        editor->SetRPCKavro(&component);
        return editor->ChangeVCFrom(currentCode);
    }
    void ShowSignonMessage(const ReplyLines& lines) override { view_.ShowSignonMessage(lines); }
    // The connect sequence asks for the division after the window has closed.
    std::optional<std::string> ChooseDivision(int, const ReplyLines&) override { return std::nullopt; }
    void ReportError(std::exception_ptr error) override { platform::ShowErrorBox(error); }

private:
    TfrmSignonView& view_;
};

// Holds no state of its own: Read fills a fresh configuration each time, so nothing is cached
// between windows.
class StoredPreferences final : public SignonPreferences {
public:
    SignonLooks Read() override {
        TSignonConfiguration preferences;
        ReadSignonPrefs(preferences);
        const SignonWindowPlace place =
            PlaceSignonWindowFrom(preferences.WindowSize().ItemIndex(), preferences.WindowPosition().ItemIndex());
        return {place.outer, place.centred, place.topLeft, preferences.IntroBackClr().ItemIndex(),
                preferences.FontDialog().Font()};
    }
    void Open(SignonWindowTarget& signon) override { NewSignonConfigurationWindow(&signon)->Form().ShowModal(); }
    void StoreRememberedGeometry(const forms::Point& topLeft, const forms::Size& outer) override {
        // The qualified name reaches the namespace function; without it the member would call
        // itself without end.
        signon::StoreRememberedGeometry(topLeft, outer);
    }
};

}  // namespace

// Built on first use and kept until the program ends, so the reference a form stores stays valid.
SignonPreferences& StoredSignonPreferences() {
    static StoredPreferences stored;
    return stored;
}

// ---- The sign-on steps --------------------------------------------------------------

TfrmSignon& CreateSignonWindow() {
    // Tested before the assignment, which would otherwise destroy a window whose form callers
    // still refer to.
    if (signonWindow) throw platform::Exception("The sign-on window is already open.");
    signonWindow = NewSignonWindow();
    return signonWindow->Form();
}

// The window goes first, while the component its form may ask for is still named. With no window,
// only the naming is cleared.
void DisposeSignonWindow() {
    signonWindow.reset();
    SetSignonComponent(nullptr);
}

TfrmSignon* CurrentSignonWindow() { return signonWindow ? &signonWindow->Form() : nullptr; }

bool RunSignOn() {
    if (!signonWindow) throw platform::Exception("There is no sign-on window.");
    return RunSignOn(signonWindow->Form());
}

void SetSignonComponent(rpc::TRPCKavro* component) { signonComponent = component; }

// True means either that the codes are to be asked or that the set-up call failed;
// MarkedForDisposal tells the two apart. After a failure the status strip is left unfilled.
bool RunSignOn(TfrmSignon& form) {
    // Set-up asks no prompt.
    struct NoPrompts final : SignonPrompts {
        std::optional<TypedCodes> AskCodes() override { return std::nullopt; }
        void ShowNotice(SignonNotice, const std::string&) override {}
        bool ChangeVerifyCode(rpc::TRPCKavro&, const std::string&) override { return false; }
        void ShowSignonMessage(const ReplyLines&) override {}
        std::optional<std::string> ChooseDivision(int, const ReplyLines&) override { return std::nullopt; }
        void ReportError(std::exception_ptr) override {}
    } none;
    SignonFlow flow(form.Component(), none);
    std::exception_ptr callFailure;
    // A failed call comes back through the pointer, while other errors are thrown on to the
    // caller.
    const SignonSetup setup = flow.RunSetup(&callFailure);
    if (callFailure) {
        form.MarkForDisposal(callFailure);
        return true;
    }
    form.SetStatus(setup.server, setup.volume, setup.uci, setup.port);
    return setup.codesAsked;
}

// ---- The form -----------------------------------------------------------------------

forms::PartList TfrmSignon::DesignParts() {
    // A part names its parent, and parents are listed before their children. The empty rectangles
    // inside Panel7 are filled in by LayOut; the picture and the two buttons keep the places given
    // here.
    forms::PartList parts{
        MakePart("Panel1", PartKind::Panel, "", {0, 0, kLaidOut.width, kLaidOut.height - kPanel7Height}),
        MakePart("introText", PartKind::Memo, "", {}, "Panel1"),
        MakePart("Panel7", PartKind::Panel, "", {0, kLaidOut.height - kPanel7Height, kLaidOut.width, kPanel7Height}),
        MakePart("Image1", PartKind::Picture, "", {8, 8, 117, 78}, "Panel7"),
        MakePart("Bevel1", PartKind::Panel, "", {}, "Panel7"),
    };
    for (const StatusBox& b : kStatusBoxes) {
        parts.push_back(MakePart(b.box, PartKind::Panel, "", {}, "Panel7"));
        std::string caption = b.spoken;
        caption.pop_back();  // "Server:" without its blank
        parts.push_back(MakePart(b.caption, PartKind::Label, caption, {}, b.box));
        parts.push_back(MakePart(b.value, PartKind::Label, "", {}, b.box));
    }
    // The loop takes copies because the elements of an initializer list are const and could not be
    // moved into the list.
    for (forms::Part part : {MakePart("Panel8", PartKind::Panel, "", {}, "Panel7"),
                             MakePart("Label1", PartKind::Label, "Access Code:", {}, "Panel8"),
                             MakePart("accessCode", PartKind::CodeEdit, "", {}, "Panel8"),
                             MakePart("Label2", PartKind::Label, "Verify Code:", {}, "Panel8"),
                             MakePart("verifyCode", PartKind::CodeEdit, "", {}, "Panel8"),
                             MakePart("btnOk", PartKind::Button, "&OK", {262, 9, 80, 30}, "Panel8"),
                             MakePart("btnCancel", PartKind::Button, "&Cancel", {262, 49, 80, 30}, "Panel8")})
        parts.push_back(std::move(part));

    auto& intro = FindPart(parts, "introText");
    intro.accessibleName = "Introduction";
    // Last in the tab order, after the codes and the buttons, although it stands near the top of
    // the list.
    intro.tabOrder = 4;
    FindPart(parts, "Image1").accessibleName = "Tolvane sign-on";
    auto& access = FindPart(parts, "accessCode");
    access.accessibleName = "Access Code";
    access.tabOrder = 0;
    auto& verify = FindPart(parts, "verifyCode");
    verify.accessibleName = "Verify Code";
    verify.tabOrder = 1;
    FindPart(parts, "Label1").focusTarget = "accessCode";
    FindPart(parts, "Label2").focusTarget = "verifyCode";
    auto& ok = FindPart(parts, "btnOk");
    ok.accessibleName = "OK";
    ok.tabOrder = 2;
    ok.isDefault = true;
    auto& cancel = FindPart(parts, "btnCancel");
    cancel.accessibleName = "Cancel";
    cancel.tabOrder = 3;
    cancel.isCancel = true;
    return parts;
}

// The form's own component is set up even if a named one will take its place, so Component() has
// one to return in either case.
TfrmSignon::TfrmSignon(TfrmSignonView& view, SignonPreferences& preferences)
    : view_(view), preferences_(preferences), RpckiKavro_(std::make_unique<rpc::TRPCKavro>()) {
    RpckiKavro_->SetName("RpckiKavro");
    RpckiKavro_->SetClearParameters(true);
    RpckiKavro_->SetClearResults(true);
    RpckiKavro_->SetListenerPort(kDefaultListenerPort);
    RpckiKavro_->SetRpcVersion("0");
    RpckiKavro_->SetServer(rpc::kDefaultServerHost);
}

// Defined here because the header only declares TRPCKavro, and unique_ptr needs the complete type
// to delete it.
TfrmSignon::~TfrmSignon() = default;

// Looked up on each call and not stored, so naming or clearing a component takes effect at the
// next call, even for a form that already exists.
rpc::TRPCKavro& TfrmSignon::Component() { return signonComponent ? *signonComponent : *RpckiKavro_; }

void TfrmSignon::SetStatus(const std::string& server, const std::string& volume, const std::string& uci,
                           const std::string& port) {
    // The order must match kStatusBoxes, since text and box are paired by index alone.
    const std::string* texts[] = {&server, &volume, &uci, &port};
    for (int i = 0; i < 4; ++i)
        view_.SetStatusText(kStatusBoxes[i].value, *texts[i], kStatusBoxes[i].spoken + *texts[i]);
    // Comes after the texts, because a value is fitted to its room when its part is placed.
    LayOut();
}

forms::Point TfrmSignon::TopLeft() const { return view_.OuterPlace(); }

forms::Size TfrmSignon::OuterSize() const { return view_.OuterSize(); }

void TfrmSignon::SetOuterSize(forms::Size outer) { view_.SetOuterSize(outer); }

void TfrmSignon::CentreOnScreen() { view_.CentreOnScreen(); }

void TfrmSignon::SetIntroBackground(int colourIndex) { view_.SetIntroColour(colourIndex == 0 ? kCream : kWhite); }

void TfrmSignon::SetIntroFont(const SignonFont& font) { view_.SetIntroFont(font); }

void TfrmSignon::LayOut() {
    const forms::Size inside = view_.InsideSize();
    const int w = inside.width;
    // At the laid-out height of 314 the introduction gets 194; an inside lower than Panel7 gives
    // it 0 instead of a negative height.
    const int introHeight = std::max(0, inside.height - kPanel7Height);
    view_.PlacePart("Panel1", {0, 0, w, introHeight});
    view_.PlacePart("Panel7", {0, introHeight, w, kPanel7Height});
    // Keeps to the right edge: at a width of 500 it starts at 151 and is 94 high, ending where the
    // strip begins.
    view_.PlacePart("Panel8", {w - kPanel8Width, 0, kPanel8Width, kPanel7Height - kStripHeight});

    // The two fields line up after the wider caption; the buttons keep the right.
    const int captions = std::max(view_.CaptionWidth("Label1"), view_.CaptionWidth("Label2"));
    // Captions 80 wide put the fields at 96 with a width of 158, which ends 8 short of the buttons
    // at 262. Wider captions narrow the fields, but not below 90.
    const int fieldLeft = 8 + captions + 8;
    const int fieldWidth = std::max(90, 262 - 8 - fieldLeft);
    view_.PlacePart("accessCode", {fieldLeft, 9, fieldWidth, 30});
    view_.PlacePart("verifyCode", {fieldLeft, 49, fieldWidth, 30});
    view_.PlacePart("Label1", {8, 9, captions, 30});
    view_.PlacePart("Label2", {8, 49, captions, 30});

    // The status strip: a raised strip along the bottom with four sunken boxes.
    const int stripTop = kPanel7Height - kStripHeight;
    view_.PlacePart("Bevel1", {0, stripTop, w, kStripHeight});
    // The boxes keep fixed places whatever the window's width: they start at 4, 171, 282 and 369,
    // and the last ends at 486.
    int left = 4;
    for (const StatusBox& b : kStatusBoxes) {
        const forms::Rect box{left, stripTop + 3, b.width, kStripHeight - 6};
        view_.PlacePart(b.box, box);
        const int textHeight = box.height - 2;
        const forms::Rect caption{4, 1, view_.CaptionWidth(b.caption), textHeight};
        view_.PlacePart(b.caption, caption);
        const int valueLeft = caption.Right() + 5;
        // The value gets what the caption leaves of the box; the lower bound of 0 covers a caption
        // that fills it.
        view_.PlacePart(b.value, {valueLeft, 1, std::max(0, b.width - valueLeft - 4), textHeight});
        left += b.width + 2;
    }
}

void TfrmSignon::FormCreate() {
    // An unreadable preference leaves the window as it is laid out: centred,
    // cream, its own font.
    platform::RunGuarded([this] {
        // Everything is read before anything is applied, so a failed read leaves no half-applied
        // preferences.
        const SignonLooks looks = preferences_.Read();
        if (looks.introFont) view_.SetIntroFont(*looks.introFont);
        view_.SetOuterSize(looks.outer);
        // Only noted here; CentredWhenShown passes it on for the moment the window is shown.
        centreWhenShown_ = looks.centred;
        if (looks.topLeft) {
            // A place on a screen that is no longer there would hide the window.
            if (view_.CaptionOnSomeScreen(*looks.topLeft, looks.outer)) view_.MoveTo(*looks.topLeft);
            else centreWhenShown_ = true;
        }
        SetIntroBackground(looks.introColour);
    });
}

void TfrmSignon::FormShow() {
    view_.AddMenuItem(kPropertiesItem, kPropertiesCommand);

    // The introduction comes through whichever component is current at this moment, the same
    // choice the set-up call and the OK action make.
    rpc::TRPCKavro& rpc = Component();
    rpc.SetRemoteProcedure("QLN INTRO MSG");
    std::vector<std::string> lines;
    rpc.RunProcedureToList(lines);
    view_.SetIntroLines(lines);

    view_.SetHelpFile(PendixHelpFile());
}

void TfrmSignon::FormClose() {
    // The codes go first, so they are gone even if a later step throws.
    view_.ForgetCode("accessCode");
    view_.ForgetCode("verifyCode");
    // Its destructor restores the application's help file even when storing the geometry throws.
    struct PutBack {
        TfrmSignonView& view;
        ~PutBack() { view.PutBackHelpFile(); }
    } putBack{view_};
    preferences_.StoreRememberedGeometry(view_.OuterPlace(), view_.OuterSize());
}

int TfrmSignon::ShowModal() {
    // A window given up by its set-up call is never shown.
    if (!MarkedForDisposal()) view_.ShowModal();
    // Thrown only after the modal run has ended, so the error reaches whoever called ShowModal. A
    // set-up failure is not thrown here; it is read through SetupFailure, and Tag is returned as
    // it stands.
    if (signonFailure_) std::rethrow_exception(signonFailure_);
    return tag_;
}

void TfrmSignon::btnCancelClick() { view_.Close(); }

void TfrmSignon::btnOkClick() {
    // An error ends the action as Cancel does; Tag stays as it stood.
    try {
        OkAction();
    } catch (...) {
        platform::ShowErrorBox(std::current_exception());
        view_.Close();
    }
}

// One try for each press of OK: the fields are emptied as soon as they are read, and Tag is set
// before the outcome is acted on. TryAgain alone keeps the window open; after Ended, Tag tells
// whether the user got on.
void TfrmSignon::OkAction() {
    SetTag(0);
    std::string access = view_.ReadCode("accessCode");
    std::string verify = view_.ReadCode("verifyCode");
    // Declared after both strings, so it is destroyed before them and wipes them on each way out
    // from here, a throw included. It holds pointers so that the strings themselves are wiped, not
    // copies.
    struct WipeOnExit {
        std::string* codes[2];
        ~WipeOnExit() {
            for (std::string* code : codes) forms::WipeCode(*code);
        }
    } wipe{{&access, &verify}};
    // Once read, the codes do not stay in the window.
    view_.ForgetCode("accessCode");
    view_.ForgetCode("verifyCode");

    SignonWindowPrompts prompts(view_);
    // Made anew for each press, so no state passes from one try to the next; prompts is declared
    // earlier because the flow uses it throughout.
    SignonFlow flow(Component(), prompts);
    TryOutcome outcome;
    try {
        outcome = flow.TryCodes(access, verify);
    } catch (...) {
        // An error can come after the server has accepted the codes, so Tag follows the flow and
        // is not assumed to be 0. btnOkClick then shows the error and closes the window.
        SetTag(flow.SignedOn() ? 1 : 0);
        throw;
    }
    SetTag(flow.SignedOn() ? 1 : 0);
    switch (outcome) {
    case TryOutcome::Unreadable:
        // The sign-on fails with the reply's own error; the window says nothing.
        signonFailure_ = flow.UnreadableReply();
        view_.Close();
        return;
    case TryOutcome::TryAgain:
        view_.ForgetCode("accessCode");
        view_.ForgetCode("verifyCode");
        view_.FocusPart("accessCode");
        return;
    case TryOutcome::Ended:
        view_.Close();
        return;
    }
}

void TfrmSignon::WMSysCommand(int command) {
    // The form passes itself as the target, so the preferences window can act on this open window.
    // Other commands do nothing here.
    if (command == kPropertiesCommand) preferences_.Open(*this);
}

}  // namespace signon
