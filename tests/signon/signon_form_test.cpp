// The sign-on window's form against a fake view, with no toolkit: its parts and
// layout, the set-up and the OK action against the stand-in server, placement
// from the preferences, showing and closing.
#include "ScriptedSignon.h"
#include "support/UploadSite.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "platform/settings.h"
#include "shared/Names.h"
#include "signon/Loginfrm.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace signon;

using namespace rpc;

namespace {

using forms::FindPart;
using testing_support::UploadSite;

// The window and, for the form, its preferences.
struct FakeView : TfrmSignonView, SignonPreferences {
    // The text in each code field, by part name. ReadCode looks it up with at(), which throws when
    // the name is absent, so a test must call Type before an action that reads the codes.
    std::map<std::string, std::string> codes;
    std::map<std::string, std::string> status, spoken;
    std::map<std::string, forms::Rect> places;
    // Fixed widths in pixels take the place of measured text, so the layout can be worked out by
    // hand. A test widens Label1 to push the fields to the right.
    std::map<std::string, int> captionWidths{{"Label1", 100}, {"Label2", 90}, {"Label3", 40},
                                             {"Label4", 45},  {"Label5", 25}, {"Label6", 30}};
    std::vector<std::string> intro;
    // Left empty until the form sets a colour, which lets a test tell "never set" from any colour.
    // The font and the message work the same way.
    std::optional<forms::Colour> colour;
    std::optional<SignonFont> font;
    int centred = 0;
    std::vector<std::string> forgotten;
    std::string focus;
    forms::Size inside = TfrmSignon::kLaidOut;
    // The outer size goes with the 500 by 314 inside: 8 more across and 27 more down for the frame
    // and the caption.
    forms::Size outer{508, 341};
    forms::Point place{10, 20};
    // Kept apart from place: MoveTo only notes the request, and OuterPlace goes on answering
    // 10,20.
    std::optional<forms::Point> movedTo;
    // One answer for every place and size; a test sets it to false for a stored place that is no
    // longer on a screen.
    bool captionSeen = true;
    std::vector<std::pair<std::string, int>> menu;
    std::vector<std::string> help;  // "set FILE", "put back"
    std::optional<std::vector<std::string>> message;
    // Runs once the message has been noted, and may throw to stand for a message window that
    // fails.
    std::function<void()> onMessage;
    // A function and not a value, so that a test can also make the reading of the preferences fail
    // by throwing.
    std::function<SignonLooks()> preferences = [] { return SignonLooks{{520, 330}, true, std::nullopt, 0, std::nullopt}; };
    int preferencesOpened = 0;
    SignonWindowTarget* preferencesFor = nullptr;
    std::vector<std::string> stored;
    // Runs after the geometry has been noted, so a test can have the storing fail and still see
    // what was to be stored.
    std::function<void()> onStore;
    int shown = 0, closed = 0;

    void Type(const std::string& access, const std::string& verify) {
        codes["accessCode"] = access;
        codes["verifyCode"] = verify;
    }

    void SetStatusText(const std::string& part, const std::string& text, const std::string& said) override {
        status[part] = text;
        spoken[part] = said;
    }
    void SetIntroLines(const std::vector<std::string>& lines) override { intro = lines; }
    void SetIntroColour(const forms::Colour& c) override { colour = c; }
    void SetIntroFont(const SignonFont& f) override { font = f; }
    std::string ReadCode(const std::string& part) const override { return codes.at(part); }
    void ForgetCode(const std::string& part) override {
        forgotten.push_back(part);
        // Emptying the text as well as noting the name means that a later read of the field would
        // find nothing, as in the real window.
        codes[part].clear();
    }
    void FocusPart(const std::string& part) override { focus = part; }
    void PlacePart(const std::string& part, const forms::Rect& r) override { places[part] = r; }
    int CaptionWidth(const std::string& part) const override { return captionWidths.at(part); }
    forms::Size InsideSize() const override { return inside; }
    forms::Size OuterSize() const override { return outer; }
    void SetOuterSize(const forms::Size& s) override { outer = s; }
    forms::Point OuterPlace() const override { return place; }
    void MoveTo(const forms::Point& p) override { movedTo = p; }
    void CentreOnScreen() override { ++centred; }
    bool CaptionOnSomeScreen(const forms::Point&, const forms::Size&) const override { return captionSeen; }
    void AddMenuItem(const std::string& caption, int command) override { menu.emplace_back(caption, command); }
    void SetHelpFile(const std::string& file) override { help.push_back("set " + file); }
    void PutBackHelpFile() override { help.push_back("put back"); }
    void ShowSignonMessage(const std::vector<std::string>& lines) override {
        message = lines;
        if (onMessage) onMessage();
    }
    SignonLooks Read() override { return preferences(); }
    void Open(SignonWindowTarget& signon) override {
        ++preferencesOpened;
        preferencesFor = &signon;
    }
    void StoreRememberedGeometry(const forms::Point& p, const forms::Size& s) override {
        // Left and top, then width and height: the starting values give "10,20 508x341".
        stored.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(s.width) + "x" +
                         std::to_string(s.height));
        if (onStore) onStore();
    }
    // Returns at once and does not call the form's FormShow, so a test that needs it calls it
    // itself. Close likewise only counts, which leaves the form there to be checked afterwards.
    void ShowModal() override { ++shown; }
    void Close() override { ++closed; }
};

std::vector<std::string> Boxes() {
    std::vector<std::string> said;
    for (const auto& box : platform::testing::ShownBoxes()) {
        // The words stand in the order of BoxKind's values, which index this array. A value added
        // to the enumeration or moved within it needs the same change here. A warning comes out as
        // "warning: " and its text.
        const char* kinds[] = {"plain", "warning", "information", "error", "question"};
        said.push_back(std::string(kinds[static_cast<int>(box.kind)]) + ": " + box.text);
    }
    return said;
}

class SignonForm : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override {
        // Tests that never call Connect have no component, so the pointer is checked first.
        if (rpc_) rpc_->SetConnected(false);
        // The sign-on code was given a plain pointer to the component. It is cleared here because
        // the component is destroyed with the fixture, after TearDown.
        SetSignonComponent(nullptr);
        platform::testing::Reset();
    }
    // A component signed on to a stand-in of the demo scenario, named for the sign-on calls.
    void Connect(std::vector<standin::FaultRule> faults = {}) {
        site_ = std::make_unique<UploadSite>(std::move(faults));
        // The returned object is held to the end of this function, so it is there when
        // SetConnected below signs the component on.
        auto signon = InstallScriptedSignon("PHARM2", "PHARM2PASS!");
        rpc_ = std::make_unique<TRPCKavro>();
        rpc_->SetServer("127.0.0.1");
        rpc_->SetListenerPort(site_->port());
        // This signs on for real and uses up one call each of the set-up and the code check. Fault
        // rules meant for the test's own calls must therefore count from the second.
        rpc_->SetConnected(true);
        SetSignonComponent(rpc_.get());
        // The test's own boxes are compared as whole lists, so the list is emptied once more after
        // the component's sign-on.
        platform::testing::Reset();
    }

    FakeView view_;
    // Declared before the component, so it is destroyed after it: the server outlives the client
    // that is connected to it.
    std::unique_ptr<UploadSite> site_;
    std::unique_ptr<TRPCKavro> rpc_;
};

// A fault for the code check that the form makes itself. The text is the error's message for the
// kind Error, and the data sent back for the kind Reply.
standin::FaultRule OnCodes(standin::FaultKind kind, std::string text) {
    standin::FaultRule rule;
    rule.procedure = "QLN AV CODE";
    rule.procedureCall = 2;  // the first signed the component on
    rule.fault.kind = kind;
    rule.fault.text = std::move(text);
    return rule;
}

TEST(SignonFormParts, AreTheDesignedOnesInTheirTabOrder) {
    const forms::PartList parts = TfrmSignon::DesignParts();
    // One slot for each stop of the Tab key. A part with a negative order is passed over, an order
    // of 5 or more makes at() throw, and two parts with the same order leave a slot empty, which
    // the comparison then shows.
    std::vector<std::string> tabbed(5);
    for (const forms::Part& part : parts)
        if (part.tabOrder >= 0) tabbed.at(static_cast<std::size_t>(part.tabOrder)) = part.name;
    EXPECT_EQ(tabbed, (std::vector<std::string>{"accessCode", "verifyCode", "btnOk", "btnCancel", "introText"}));
    const struct {
        const char* name;
        forms::PartKind kind;
        const char* caption;
        const char* parent;
    } expected[] = {
        {"introText", forms::PartKind::Memo, "", "Panel1"},  {"Image1", forms::PartKind::Picture, "", "Panel7"},
        {"Label3", forms::PartKind::Label, "Server:", "Bevel2"}, {"Label4", forms::PartKind::Label, "Volume:", "Bevel3"},
        {"Label5", forms::PartKind::Label, "UCI:", "Bevel4"},    {"Label6", forms::PartKind::Label, "Port:", "Bevel5"},
        {"lblPort", forms::PartKind::Label, "", "Bevel5"},       {"Label1", forms::PartKind::Label, "Access Code:", "Panel8"},
        {"accessCode", forms::PartKind::CodeEdit, "", "Panel8"}, {"Label2", forms::PartKind::Label, "Verify Code:", "Panel8"},
        {"btnOk", forms::PartKind::Button, "&OK", "Panel8"},     {"btnCancel", forms::PartKind::Button, "&Cancel", "Panel8"},
    };
    // FindPart looks each part up by name, so the order of this table is of no weight; the tab
    // order has been checked above.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const forms::Part& part = FindPart(parts, e.name);
        EXPECT_EQ(part.kind, e.kind);
        EXPECT_EQ(part.caption, e.caption);
        EXPECT_EQ(part.parent, e.parent);
    }
    EXPECT_TRUE(FindPart(parts, "btnOk").isDefault);
    EXPECT_TRUE(FindPart(parts, "btnCancel").isCancel);
    // The caption names the field that it leads to, so the user can reach the access code through
    // it.
    EXPECT_EQ(FindPart(parts, "Label1").focusTarget, "accessCode");
    EXPECT_EQ(FindPart(parts, "Image1").place, (forms::Rect{8, 8, 117, 78}));
    // Compares the text; EXPECT_EQ on two char pointers would compare their addresses.
    EXPECT_STREQ(TfrmSignon::kCaption, "TOLVANE Sign-on");
    EXPECT_EQ(TfrmSignon::kLaidOut, (forms::Size{500, 314}));
}

TEST_F(SignonForm, LaysOutTheStripAndTheFieldsForTheInsideItHas) {
    struct Case {
        const char* name;
        forms::Size inside;
        int widerCaption;
        // The left edge is 8 + 100 + 8 = 116, or 8 + 200 + 8 = 216 with the wider caption. The
        // field normally ends at 116 + 138 = 254; from 216 that would leave only 38, so the width
        // is held at 90 instead and the field ends at 306.
        forms::Rect field;  // accessCode; verifyCode 40 below
    } cases[] = {
        {"as laid out", {500, 314}, 100, {116, 9, 138, 30}},
        {"wider, long captions", {640, 400}, 200, {216, 9, 90, 30}},  // the fields keep a width to type in
        {"lower than the bottom panel", {500, 80}, 100, {116, 9, 138, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_.inside = c.inside;
        view_.captionWidths["Label1"] = c.widerCaption;
        TfrmSignon form(view_, view_);
        form.LayOut();
        // The bottom panel keeps its 120 and the introduction gets the rest: 314 gives 194 and 400
        // gives 280. An inside of 80 would give -40, which is held at 0.
        const int introHeight = std::max(0, c.inside.height - 120);
        EXPECT_EQ(view_.places["Panel1"], (forms::Rect{0, 0, c.inside.width, introHeight}));
        EXPECT_EQ(view_.places["Panel7"], (forms::Rect{0, introHeight, c.inside.width, 120}));
        // The panel of the fields keeps its size and stays at the right edge: its left is 151 for
        // a width of 500 and 291 for 640.
        EXPECT_EQ(view_.places["Panel8"], (forms::Rect{c.inside.width - 349, 0, 349, 94}));
        EXPECT_EQ(view_.places["accessCode"], c.field);
        EXPECT_EQ(view_.places["verifyCode"], (forms::Rect{c.field.left, 49, c.field.width, 30}));
        // Label2 is given the width of the wider caption, here Label1's, and not its own 90. This
        // is what lines up the two fields.
        EXPECT_EQ(view_.places["Label2"], (forms::Rect{8, 49, c.widerCaption, 30}));
        // The strip takes the last 26 of the bottom panel's 120, below the 94 of the field panel.
        EXPECT_EQ(view_.places["Bevel1"], (forms::Rect{0, 94, c.inside.width, 26}));
        // Four sunken boxes, 2 apart; each value starts 5 after its caption.
        const std::vector<forms::Rect> boxes{{4, 97, 165, 20}, {171, 97, 109, 20}, {282, 97, 85, 20}, {369, 97, 117, 20}};
        const char* names[] = {"Bevel2", "Bevel3", "Bevel4", "Bevel5"};
        // Each box starts 2 after the one before: 4 + 165 + 2 = 171, 171 + 109 + 2 = 282, 282 + 85
        // + 2 = 369. The numbers are the same in all the cases, as the boxes don't stretch with
        // the window.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(view_.places[names[i]], boxes[i]) << names[i];
        EXPECT_EQ(view_.places["Label3"], (forms::Rect{4, 1, 40, 18}));
        // The value begins at 4 + 40 + 4 = 48 and stops 4 short of the right edge of its box,
        // which leaves a width of 113. For lblUCI the same sum is 4 + 25 + 4 = 33, with a width of
        // 48.
        EXPECT_EQ(view_.places["lblServer"], (forms::Rect{48, 1, 165 - 48 - 4, 18}));
        EXPECT_EQ(view_.places["lblUCI"], (forms::Rect{33, 1, 85 - 33 - 4, 18}));
    }
}

TEST_F(SignonForm, RunSignOnFillsTheStripOrKeepsTheFailedCallAndTheWindowIsThenNeverShown) {
    Connect({[] {
        standin::FaultRule rule;
        rule.procedure = "QLN SIGNON SETUP";
        // The component's own sign-on makes the first set-up call, the first RunSignOn below the
        // second, and the other RunSignOn the third, which is the one to fail.
        rule.procedureCall = 3;  // the first signed the component on
        rule.fault.kind = standin::FaultKind::Error;
        rule.fault.text = "Set-up is down";
        return rule;
    }()});
    TfrmSignon form(view_, view_);
    EXPECT_TRUE(RunSignOn(form));
    EXPECT_EQ(view_.status["lblServer"], "TOLVANE DEMO") << "the demo's server name";
    // The spoken text repeats the caption before the value, so it can be understood without seeing
    // the label beside it.
    EXPECT_EQ(view_.spoken["lblPort"], "Port: " + view_.status["lblPort"]);
    EXPECT_FALSE(form.MarkedForDisposal());

    TfrmSignon failed(view_, view_);
    EXPECT_TRUE(RunSignOn(failed));  // the codes would be asked, but the window is given up
    // RunSignOn gives true for the failed set-up as well, so the mark is what tells the two apart.
    // It must be asserted before the failure is rethrown, as rethrowing an empty exception pointer
    // is undefined.
    ASSERT_TRUE(failed.MarkedForDisposal());
    // A window marked for disposal gives 0 without asking the view to show anything.
    EXPECT_EQ(failed.ShowModal(), 0);
    EXPECT_EQ(view_.shown, 0);
    try {
        // This line always throws. An exception of another type is not caught here and fails the
        // test by itself.
        std::rethrow_exception(failed.SetupFailure());
    } catch (const EKavroError& e) {
        EXPECT_NE(std::string(e.what()).find("Set-up is down"), std::string::npos) << e.what();
    }
}

TEST_F(SignonForm, OkActsOnTheVerdictAndNeverKeepsTheCodes) {
    struct Case {
        const char* name;
        std::string access, verify;
        int tag;
        bool closed;
        std::vector<std::string> boxes;
        bool message;
    } cases[] = {
        {"accepted", "PHARM2", "PHARM2PASS!", 1, true, {}, true},
        {"not accepted", "PHARM2", "WRONGPASS!", 0, false, {"warning: Not a valid ACCESS CODE/VERIFY CODE pair."}, false},
        {"refused", "LOCK1", "LOCK1PASS!", 0, true, {"plain: This account is locked. Call the IRM help desk."}, false},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::Reset();
        // The counts and notes start afresh for each case, while all the cases share the one
        // connected component.
        FakeView view;
        TfrmSignon form(view, view);
        // Neither 0 nor 1, so the tag found after the click must have been set by the click
        // itself.
        form.SetTag(7);
        view.Type(c.access, c.verify);
        form.btnOkClick();
        EXPECT_EQ(form.Tag(), c.tag);
        EXPECT_EQ(view.closed, c.closed ? 1 : 0);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(view.message.has_value(), c.message);
        // Both fields were emptied before anything was sent.
        ASSERT_GE(view.forgotten.size(), 2u);
        EXPECT_EQ(view.codes["accessCode"], "");
        EXPECT_EQ(view.codes["verifyCode"], "");
        // Only the pair that is not accepted leaves the window open, and then the focus goes back
        // to the access code for the next try. A window that closes has no use for the focus.
        EXPECT_EQ(view.focus, c.closed ? "" : "accessCode");
        // The fake returns from showing at once, so this is the tag left by the click: the result
        // of the window is its tag.
        EXPECT_EQ(form.ShowModal(), c.tag);
    }
}

TEST_F(SignonForm, AnErrorEndsTheOkActionAsCancelDoesWithTheTagAsItStood) {
    struct Case {
        const char* name;
        std::vector<standin::FaultRule> faults;
        bool messageFails;
        // The tag shows how far the click had got. When the call fails it is 0, as there was no
        // verdict; when the message window fails it is already 1, so the user stays signed on in
        // spite of the error box.
        int tag;
        std::string box;  // the start of the error box's text
    } cases[] = {
        {"the call fails", {OnCodes(standin::FaultKind::Error, "Sign-on store unavailable")}, false, 0,
         "error: Error encountered."},
        {"the message window fails after the sign-on", {}, true, 1, "error: No message window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(c.faults);
        FakeView view;
        // The form catches this inside btnOkClick: it turns it into an error box and closes the
        // window, and nothing is thrown at the caller.
        if (c.messageFails) view.onMessage = [] { throw platform::Exception("No message window"); };
        TfrmSignon form(view, view);
        view.Type("PHARM2", "PHARM2PASS!");
        form.btnOkClick();
        EXPECT_EQ(form.Tag(), c.tag);
        EXPECT_EQ(view.closed, 1);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 looks only at the start, so this asks whether the box begins with
        // the expected text; the rest of it may vary.
        EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
        // The next round's Connect replaces the server first, so the component is disconnected
        // while its own is still there.
        rpc_->SetConnected(false);
    }
}

TEST_F(SignonForm, AReplyThatCannotBeReadClosesTheWindowSilentlyAndFailsTheSignon) {
    // A reply that arrives as a good call but with contents the form can't make a verdict of, in
    // contrast to the error reply tested above.
    Connect({OnCodes(standin::FaultKind::Reply, "1\r\n0\r\n0\r\n\r\n\r\n")});
    TfrmSignon form(view_, view_);
    view_.Type("PHARM2", "PHARM2PASS!");
    form.btnOkClick();
    EXPECT_EQ(view_.closed, 1);
    // No box at the click: the failure is kept by the form and comes out when ShowModal is called,
    // where the caller of the sign-on gets it.
    EXPECT_TRUE(Boxes().empty());
    try {
        form.ShowModal();
        // Reached only when ShowModal returns normally, which would mean that the failure had been
        // lost.
        ADD_FAILURE() << "the sign-on did not fail";
    } catch (const EKavroError& e) {
        EXPECT_EQ(e.ErrorCode(), 20004);
    }
}

TEST_F(SignonForm, CreationPlacesTheWindowAsThePreferencesSay) {
    struct Case {
        const char* name;
        // A function, so that the last case can throw in place of giving the looks.
        std::function<SignonLooks()> preferences;
        bool captionSeen;
        forms::Size outer;
        bool centred;
        // Set only when a stored place is used. The place at -5000 is reported as being on no
        // screen, so the window is not moved but centred, while its stored size of 600 by 400 is
        // still taken.
        std::optional<forms::Point> movedTo;
        std::optional<forms::Colour> colour;
        // Preferences that can't be read are reported in one error box and do not stop the window:
        // it keeps its size of 508 by 341, is centred, and gets neither colour nor font.
        std::vector<std::string> boxes;
        std::optional<SignonFont> font;  // put on the introduction
    } cases[] = {
        {"defaults", [] { return SignonLooks{{520, 330}, true, std::nullopt, 0, SignonFont{"System", 14}}; }, true,
         {520, 330}, true, std::nullopt, TfrmSignon::kCream, {}, SignonFont{"System", 14}},
        {"a stored place, white", [] { return SignonLooks{{600, 400}, false, forms::Point{120, 80}, 1, std::nullopt}; }, true,
         {600, 400}, false, forms::Point{120, 80}, TfrmSignon::kWhite, {}, std::nullopt},
        {"a place on no screen any more", [] { return SignonLooks{{600, 400}, false, forms::Point{-5000, 80}, 0, std::nullopt}; },
         false, {600, 400}, true, std::nullopt, TfrmSignon::kCream, {}, std::nullopt},
        {"unreadable", []() -> SignonLooks { throw platform::Exception("IntroBackClr is no whole number"); }, true,
         {508, 341}, true, std::nullopt, std::nullopt, {"error: IntroBackClr is no whole number"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::Reset();
        FakeView view;
        view.preferences = c.preferences;
        view.captionSeen = c.captionSeen;
        TfrmSignon form(view, view);
        form.FormCreate();
        EXPECT_EQ(view.outer, c.outer);
        // Creation only settles whether the window is to be centred; the form says so here before
        // anything has been shown.
        EXPECT_EQ(form.CentredWhenShown(), c.centred);
        EXPECT_EQ(view.movedTo, c.movedTo);
        EXPECT_EQ(view.colour, c.colour);
        EXPECT_EQ(view.font, c.font);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

TEST_F(SignonForm, ShowingFetchesTheIntroductionAndClosingForgetsStoresAndPutsTheHelpBack) {
    Connect();
    TfrmSignon form(view_, view_);
    // Called by hand, as the fake's ShowModal does not do it. It adds the menu item, fetches the
    // introduction over the connection and sets the help file.
    form.FormShow();
    EXPECT_EQ(view_.menu, (std::vector<std::pair<std::string, int>>{{"&Properties...", 1}}));
    EXPECT_EQ(view_.intro, (std::vector<std::string>{"Tolvane demonstration system.",
                                                     "For drug accountability uploads only; all activity is recorded."}));
    ASSERT_EQ(view_.help.size(), 1u);
    // Only the last 11 characters are compared, the file name with its separator, so the check
    // does not depend on the folder.
    EXPECT_EQ(view_.help[0].substr(view_.help[0].size() - 11), "\\pendix.hlp");

    // A command other than the form's own 1 must be let pass without opening the preferences.
    form.WMSysCommand(2);
    EXPECT_EQ(view_.preferencesOpened, 0);
    form.WMSysCommand(1);
    EXPECT_EQ(view_.preferencesOpened, 1);
    EXPECT_EQ(view_.preferencesFor, &form);

    // The help is put back even when storing the geometry fails.
    view_.codes = {{"accessCode", "TYPED"}, {"verifyCode", "TYPED"}};
    view_.onStore = [] { throw platform::Exception("The store cannot be written."); };
    // The exception must still reach the caller, but only after the codes are emptied and the help
    // is put back, as the checks below show.
    EXPECT_THROW(form.FormClose(), platform::Exception);
    EXPECT_EQ(view_.codes["accessCode"], "");
    EXPECT_EQ(view_.codes["verifyCode"], "");
    EXPECT_EQ(view_.stored, (std::vector<std::string>{"10,20 508x341"}));
    EXPECT_EQ(view_.help.back(), "put back");

    form.btnCancelClick();
    // The count of 1 comes from Cancel alone, since FormClose does not ask the view to close.
    // Cancel leaves the tag as it is, and the untouched 0 means not signed on.
    EXPECT_EQ(view_.closed, 1);
    EXPECT_EQ(form.Tag(), 0);
}

// The windows CreateSignonWindow makes here: a form over a fake view.
struct FakeWindow : TfrmSignonWindow {
    // Must stay above the form: members are made in the order they are declared, and the form is
    // given this view, as both its view and its preferences, when it is made.
    FakeView view;
    TfrmSignon form{view, view};
    TfrmSignon& Form() override { return form; }
};

}  // namespace

// CreateSignonWindow gets its window from this function, and the definition here gives it one
// without a toolkit. It must stand in namespace signon to be the function that is called, so the
// unnamed namespace is closed before it and opened again after it.
std::unique_ptr<TfrmSignonWindow> signon::NewSignonWindow() { return std::make_unique<FakeWindow>(); }

namespace {

TEST_F(SignonForm, OneProcessWideWindowAtATime) {
    EXPECT_EQ(CurrentSignonWindow(), nullptr);
    // Without an argument RunSignOn works on the process-wide window, so it throws when none has
    // been created.
    EXPECT_THROW(RunSignOn(), platform::Exception);
    TfrmSignon& form = CreateSignonWindow();
    EXPECT_EQ(CurrentSignonWindow(), &form);
    // A second window is refused with an exception; the first is neither replaced nor changed.
    // Each window therefore has to be disposed of before another can be created.
    EXPECT_THROW(CreateSignonWindow(), platform::Exception);
    EXPECT_EQ(CurrentSignonWindow(), &form);  // the first one stays
    DisposeSignonWindow();
    EXPECT_EQ(CurrentSignonWindow(), nullptr);
}

TEST_F(SignonForm, ThePreferencesReachTheWindowThroughItsForm) {
    TfrmSignon form(view_, view_);
    // The preferences window knows the sign-on window only by this interface, so the calls are
    // made through it and their effect is looked for in the view behind the form.
    SignonWindowTarget& target = form;
    EXPECT_EQ(target.TopLeft(), (forms::Point{10, 20}));
    EXPECT_EQ(target.OuterSize(), (forms::Size{508, 341}));
    target.SetOuterSize({640, 480});
    EXPECT_EQ(view_.outer, (forms::Size{640, 480}));
    target.CentreOnScreen();
    EXPECT_EQ(view_.centred, 1);
    // The colour goes by number, 1 for white and 0 for cream, the same numbers as the stored
    // preference gives.
    target.SetIntroBackground(1);
    EXPECT_EQ(view_.colour, TfrmSignon::kWhite);
    target.SetIntroBackground(0);
    EXPECT_EQ(view_.colour, TfrmSignon::kCream);
    target.SetIntroFont({"Serif", 20, false});
    EXPECT_EQ(view_.font, (SignonFont{"Serif", 20, false}));
}

// The preferences window the stored preferences open here: it shows nothing and
// says whom it was opened for.
SignonWindowTarget* g_preferencesFor = nullptr;
struct FakePreferencesWindow : TSignonConfigurationWindow, TSignonConfigurationView {
    TSignonConfiguration form;
    int shown = 0;
    // The object is window and view in one, so it hands itself to its form as the view. The form
    // only keeps the reference while it is being made.
    explicit FakePreferencesWindow(SignonWindowTarget* signon) : form(*this, signon) {}
    TSignonConfiguration& Form() override { return form; }
    void ShowChoice(const std::string&, int) override {}
    std::optional<SignonFont> ChooseFont(const SignonFont&) override { return std::nullopt; }
    void KeepHelpFile(const std::string&) override {}
    void PutBackHelpFile() override {}
    void ShowHelpTopic(int) override {}
    void FocusPart(const std::string&) override {}
    bool ShowModal() override {
        // Noted when the window is shown and not when it is made, so the pointer also proves that
        // the preferences were really opened.
        g_preferencesFor = form.SignonWindow();
        return false;
    }
    void Close(bool) override {}
};

}  // namespace

// Makes the window that the stored preferences open, in the same way as NewSignonWindow above, and
// passes on the sign-on window it is opened for.
std::unique_ptr<TSignonConfigurationWindow> signon::NewSignonConfigurationWindow(SignonWindowTarget* signon) {
    return std::make_unique<FakePreferencesWindow>(signon);
}

namespace {

TEST(StoredSignonPreferences, PlaceAndDressTheWindowAsStored) {
    struct Case {
        const char* name;
        // Names and texts as they are stored. In "2^40^60" the 40 is the top and the 60 the left,
        // so the point is {60, 40}; in "2^520^330" the width comes first, then the height. A size
        // with a 0 in it is dropped as a whole: "2^0^330" gives 500 by 300, not 330 high.
        std::vector<std::pair<const char*, const char*>> stored;
        SignonLooks looks;
    } cases[] = {
        {"nothing stored", {}, {{500, 300}, true, std::nullopt, 0, SignonFont{"System", 14}}},
        {"remembered, white, another font",
         {{"SignonPos", "2^40^60"}, {"SignonSiz", "2^520^330"}, {"IntroBackClr", "1"}, {"IntroTextFont", "Serif^20"}},
         {{520, 330}, false, forms::Point{60, 40}, 1, SignonFont{"Serif", 20}}},
        {"a size of nothing to see, centred",
         {{"SignonSiz", "2^0^330"}},
         {{500, 300}, true, std::nullopt, 0, SignonFont{"System", 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A root for each case, so what one case has stored is not found by the next; the defaults
        // can only be tested where nothing is stored.
        testing_support::TempRoot root;
        for (const auto& [name, value] : c.stored) WriteSetting(HKEY_LOCAL_MACHINE, kSignonKey, name, value);
        const SignonLooks looks = StoredSignonPreferences().Read();
        // The members are compared one by one, so a failure names the one that differs.
        EXPECT_EQ(looks.outer, c.looks.outer);
        EXPECT_EQ(looks.centred, c.looks.centred);
        EXPECT_EQ(looks.topLeft, c.looks.topLeft);
        EXPECT_EQ(looks.introColour, c.looks.introColour);
        EXPECT_EQ(looks.introFont, c.looks.introFont);
    }
    testing_support::TempRoot root;
    WriteSetting(HKEY_LOCAL_MACHINE, kSignonKey, "IntroBackClr", "big");
    // A text that is no number is not replaced by the default colour: reading throws, and it is
    // left to the form's creation to report it.
    EXPECT_THROW(StoredSignonPreferences().Read(), platform::EConvertError);
}

TEST(StoredSignonPreferences, OpenTheirWindowOnTheSignonWindowThatAsks) {
    FakeView view;
    // Made with the view alone, so the form uses the stored preferences and not those of the fake,
    // although FakeView could serve as both.
    TfrmSignon form(view);
    // The pointer is shared by the whole program, so it is cleared first; a value left from
    // elsewhere could otherwise pass the check.
    g_preferencesFor = nullptr;
    form.WMSysCommand(TfrmSignon::kPropertiesCommand);
    EXPECT_EQ(g_preferencesFor, &form);
}

}  // namespace
