// The verify code change's form against a fake view, with no toolkit: the rules
// of the OK action, the mismatch count, the default button, what is forgotten,
// and the calls through a component signed on to the stand-in server.
#include "ScriptedSignon.h"
#include "support/UploadSite.h"

#include "platform/dialogs.h"
#include "platform/exception.h"
#include "rpc/Trpck.h"
#include "signon/VCEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace signon;

using namespace rpc;

namespace {

using forms::FindPart;
using testing_support::UploadSite;

// Stands in for the window: the codes live in a map, and focus, lock and default button keep only
// the last value the form set. What was typed since the last look is marked in `changed`, apart
// from the text itself, as the form asks for the two separately.
struct FakeView : TfrmVCEditView {
    std::map<std::string, std::string> codes;
    std::set<std::string> changed;
    std::string locked;
    std::string focus;
    // Differs from "", which the form sets for no default button, so a test can tell that the form
    // has really set it.
    std::string defaultButton = "none yet";
    std::vector<std::string> forgotten;
    int closed = 0;  // 1: OK result, -1: cancel

    // What a person does: types into a field (replacing its text).
    void Type(const std::string& part, const std::string& code) {
        codes[part] = code;
        changed.insert(part);
    }

    // A field never typed into and a forgotten one both read as empty text.
    std::string ReadCode(const std::string& part) const override {
        const auto found = codes.find(part);
        return found == codes.end() ? std::string() : found->second;
    }
    bool CodeEmpty(const std::string& part) const override { return ReadCode(part).empty(); }
    // Drops the mark along with the text, so a forgotten field no longer counts as edited. The
    // names are kept in the order of the calls, which the tests compare.
    void ForgetCode(const std::string& part) override {
        codes.erase(part);
        changed.erase(part);
        forgotten.push_back(part);
    }
    // Reading the mark clears it: after one Type the first call returns true and the second false.
    bool TakeChanged(const std::string& part) override { return changed.erase(part) > 0; }
    // Leaves `changed` alone, since a code given by the program is not an edit by the user.
    void LockCode(const std::string& part, const std::string& code) override {
        locked = part;
        codes[part] = code;
    }
    void FocusPart(const std::string& part) override { focus = part; }
    void SetDefaultButton(const std::string& part) override { defaultButton = part; }
    bool ShowModal() override { return false; }
    void Close(bool ok) override { closed = ok ? 1 : -1; }
};

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : platform::testing::ShownBoxes()) texts.push_back(box.text);
    return texts;
}

const std::string kNotChanged = "Your VERIFY code was not changed.\r";

// Runs the form on the fake view with an editor that has no component until a test gives it one.
// Members are built in the order they stand and destroyed in reverse: view_ must come before
// form_, which is constructed with a reference to it.
class VerifyCodeForm : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        form_.SetEditor(&editor_);
        form_.FormCreate();
    }
    void TearDown() override { platform::testing::Reset(); }

    // A component signed on as PHARM2 to a stand-in of the demo scenario.
    void SignedOn() {
        // The site comes first because its port is needed below. It and the scripted sign-on are
        // kept in members so that they last until the test ends.
        site_ = std::make_unique<UploadSite>();
        signon_ = InstallScriptedSignon("PHARM2", "PHARM2PASS!");
        rpc_.SetServer("127.0.0.1");
        rpc_.SetListenerPort(site_->port());
        editor_.SetRPCKavro(&rpc_);
    }
    void TypeAll(const std::string& oldCode, const std::string& newCode, const std::string& confirmation) {
        view_.Type("edtOldVC", oldCode);
        view_.Type("edtNewVC", newCode);
        view_.Type("edtConfirmVC", confirmation);
    }
    int Calls(const std::string& procedure) {
        int calls = 0;
        for (const auto& line : site_->standin().log())
            if (line.find("\"" + procedure + "\"") != std::string::npos) ++calls;
        return calls;
    }

    std::unique_ptr<UploadSite> site_;
    std::unique_ptr<ScriptedSignon> signon_;
    TRPCKavro rpc_;
    TVCEdit editor_;
    FakeView view_;
    TfrmVCEdit form_{view_};
};

// The one change handler serves all three fields and looks at all of them each time: with two
// filled there is still no default, the third makes it btnOK, and emptying any one, here the
// current code, takes it away.
TEST_F(VerifyCodeForm, OpensInTheCurrentCodeAndOkIsTheDefaultOnlyWhileAllThreeHoldText) {
    EXPECT_EQ(view_.focus, "edtOldVC");
    EXPECT_EQ(view_.defaultButton, "");
    view_.Type("edtOldVC", "A");
    form_.edtOldVCChange();
    view_.Type("edtNewVC", "B");
    form_.edtOldVCChange();
    EXPECT_EQ(view_.defaultButton, "");
    view_.Type("edtConfirmVC", "C");
    form_.edtOldVCChange();
    EXPECT_EQ(view_.defaultButton, "btnOK");
    view_.ForgetCode("edtOldVC");
    form_.edtOldVCChange();
    EXPECT_EQ(view_.defaultButton, "");
}

TEST_F(VerifyCodeForm, AGivenCurrentCodeIsLockedAndTheFocusGoesToTheNewOne) {
    form_.LockOldCode("PHARM2PASS!");
    EXPECT_EQ(view_.locked, "edtOldVC");
    EXPECT_EQ(view_.codes.at("edtOldVC"), "PHARM2PASS!");
    EXPECT_EQ(view_.focus, "edtNewVC");
}

TEST_F(VerifyCodeForm, OkReportsMismatchesAndTheSameCodeWithoutAskingTheServer) {
    // No component: any call would fail the action with an error.
    struct Step {
        const char* newCode;
        const char* confirmation;
        std::string box;
        std::vector<std::string> forgotten;
        const char* focus;
        int count;
    } steps[] = {
        {"OLD2CODE!", "OLD2CODE!", kNotChanged + "The new code is the same as the current one.\r",
         {"edtNewVC", "edtConfirmVC"}, "edtNewVC", 0},
        {"NEW2CODE!", "NEW2CODX!", kNotChanged + "The confirmation code does not match.  Try again.\r",
         {"edtConfirmVC"}, "edtConfirmVC", 1},
        {"NEW2CODE!", "NEW2CODY!", kNotChanged + "The confirmation code does not match.  Try again.\r",
         {"edtConfirmVC"}, "edtConfirmVC", 2},
        {"NEW2CODE!", "NEW2CODZ!", kNotChanged + "The confirmation code does not match.  Try again.\r",
         {"edtConfirmVC"}, "edtConfirmVC", 3},
        {"NEW2CODE!", "NEW2CODQ!", kNotChanged + "The confirmation code does not match.\r",
         {"edtNewVC", "edtConfirmVC"}, "edtNewVC", 4},
        {"NEW2CODE!", "NEW2CODR!", kNotChanged + "The confirmation code does not match.\r",
         {"edtNewVC", "edtConfirmVC"}, "edtNewVC", 5},
    };
    // The steps share one form and one count, so their order matters: the same code leaves the
    // count at 0, mismatches one to three forget only the confirmation, and from the fourth on the
    // new code is forgotten too.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.confirmation);
        // Clears the boxes and the forgotten names, so each step sees only its own; the mismatch
        // count is deliberately left running.
        platform::testing::Reset();
        view_.forgotten.clear();
        // Types all three again, because the step before has forgotten one or two of them.
        TypeAll("OLD2CODE!", step.newCode, step.confirmation);
        form_.btnOKClick();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{step.box});
        EXPECT_EQ(view_.forgotten, step.forgotten);
        EXPECT_EQ(view_.focus, step.focus);
        EXPECT_EQ(editor_.MismatchCount(), step.count);
        EXPECT_EQ(view_.closed, 0);
    }
}

// The count belongs to one new code: leaving the field resets it only if the field was edited
// since it was last left.
TEST_F(VerifyCodeForm, LeavingAnEditedNewCodeStartsTheCountAgain) {
    TypeAll("OLD2CODE!", "NEW2CODE!", "NEW2CODX!");
    form_.btnOKClick();
    form_.edtNewVCExit();  // left after typing: the mark is cleared with the count
    EXPECT_EQ(editor_.MismatchCount(), 0);
    // The first click forgot the confirmation, so this one compares "NEW2CODE!" with empty text:
    // again a mismatch, counted as the first.
    form_.btnOKClick();
    EXPECT_EQ(editor_.MismatchCount(), 1);
    form_.edtNewVCExit();  // left unchanged: the count stays
    EXPECT_EQ(editor_.MismatchCount(), 1);
    view_.Type("edtNewVC", "NEW3CODE!");
    form_.edtNewVCExit();
    EXPECT_EQ(editor_.MismatchCount(), 0);
}

TEST_F(VerifyCodeForm, ClosingForgetsAllThreeCodes) {
    TypeAll("OLD2CODE!", "NEW2CODE!", "NEW2CODE!");
    form_.FormClose();
    EXPECT_TRUE(view_.codes.empty());
    EXPECT_EQ(view_.forgotten, (std::vector<std::string>{"edtOldVC", "edtNewVC", "edtConfirmVC"}));
}

TEST_F(VerifyCodeForm, WithoutItsComponentTheActionsFail) {
    // This form has no editor at all, while form_ has an editor without a component. The orphan
    // fails even with empty fields; form_ fails only once the codes pass the local rules and have
    // to be sent.
    TfrmVCEdit orphan(view_);
    EXPECT_THROW(orphan.btnOKClick(), std::exception);
    EXPECT_THROW(orphan.btnHelpClick(), std::exception);
    TypeAll("OLD2CODE!", "NEW2CODE!", "NEW2CODE!");
    EXPECT_THROW(form_.btnOKClick(), std::exception);  // the codes agree: the server is needed
}

TEST_F(VerifyCodeForm, TheServerDecidesOnCodesThatDifferAsTyped) {
    SignedOn();
    // Small letters differ from the current code as typed; upper-cased, the server
    // sees the same code twice and refuses.
    TypeAll("pharm2pass!", "PHARM2PASS!", "PHARM2PASS!");
    form_.btnOKClick();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNotChanged + "The new code is the same as the current one.\r"});
    EXPECT_EQ(view_.forgotten, (std::vector<std::string>{"edtNewVC", "edtConfirmVC"}));
    EXPECT_EQ(view_.focus, "edtNewVC");
    EXPECT_EQ(view_.closed, 0);

    platform::testing::Reset();
    // Only the two forgotten fields are typed again; the current code still stands in small
    // letters and is accepted that way.
    view_.Type("edtNewVC", "FRESH2CODE!");
    view_.Type("edtConfirmVC", "FRESH2CODE!");
    form_.btnOKClick();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Your VERIFY CODE has been changed"});
    EXPECT_EQ(view_.closed, 1);
    // One call was refused and one accepted; neither was decided by the form alone.
    EXPECT_EQ(Calls("QLN CVC"), 2);
}

// The server's part of the help. The line about the current code is put before it only when the
// user has to type that code, as the tests below show for both cases.
const std::string kHelp = "Enter a new verify code and then confirm it.\r\r"
                          "Enter 8 to 20 characters, with at least one letter and one digit or punctuation mark.";

// Both clicks show the same box, but only the first one reaches the server; the second uses the
// text kept in the editor.
TEST_F(VerifyCodeForm, HelpIsFetchedOnceAndKept) {
    SignedOn();
    form_.btnHelpClick();
    form_.btnHelpClick();
    EXPECT_EQ(Calls("QLN AV HELP"), 1);
    const std::string help = "Enter your current verify code first.\r\n" + kHelp;
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{help, help}));
    EXPECT_EQ(editor_.HelpText(), help);
}

// With nothing answering on the port, the error goes on to the caller, but only after the new code
// and its confirmation are forgotten and the focus is set. The current code stays.
TEST_F(VerifyCodeForm, FailedCallsLeaveTheWindowOpenAndTheNewCodeForgotten) {
    rpc_.SetServer("127.0.0.1");
    rpc_.SetListenerPort(testing_support::DeadPort());
    editor_.SetRPCKavro(&rpc_);
    TypeAll("OLD2CODE!", "NEW2CODE!", "NEW2CODE!");
    EXPECT_THROW(form_.btnOKClick(), std::exception);
    EXPECT_EQ(view_.forgotten, (std::vector<std::string>{"edtNewVC", "edtConfirmVC"}));
    EXPECT_EQ(view_.focus, "edtNewVC");
    EXPECT_EQ(view_.closed, 0);
    EXPECT_THROW(form_.btnHelpClick(), std::exception);
    EXPECT_EQ(editor_.HelpText(), "");  // the next Help asks again
}

// The window ChangeVC opens: a fake view whose showing is scripted by the test.
struct FakeWindow : TfrmVCEditWindow, FakeView {
    TfrmVCEdit form{*this};
    std::function<bool(FakeWindow&)> shown;
    TfrmVCEdit& Form() override { return form; }
    bool ShowModal() override { return shown(*this); }
};
// Makes the window for the next ChangeVC; a test sets it before calling, or the empty function
// throws.
std::function<std::unique_ptr<TfrmVCEditWindow>()> g_newWindow;

}  // namespace

// Gives the editor its windows in this program. It stands between two anonymous namespaces because
// a member of signon can be defined only in a namespace that encloses signon.
std::unique_ptr<TfrmVCEditWindow> signon::NewVCEditWindow() { return g_newWindow(); }

namespace {

TEST_F(VerifyCodeForm, ChangeVCFromShowsTheGivenCodeLockedAndItsHelpAsksForNoCurrentCode) {
    SignedOn();
    std::string locked;
    g_newWindow = [&] {
        auto window = std::make_unique<FakeWindow>();
        // Runs while the window is open, in place of the user. What the test needs later is copied
        // out here, since the window belongs to the caller; the returned bool becomes the result
        // of the change.
        window->shown = [&](FakeWindow& w) {
            EXPECT_EQ(w.form.Editor(), &editor_);
            locked = w.locked + "=" + w.codes.at("edtOldVC");
            w.form.btnHelpClick();
            return true;
        };
        return window;
    };
    EXPECT_TRUE(editor_.ChangeVCFrom("PHARM2PASS!"));
    EXPECT_EQ(locked, "edtOldVC=PHARM2PASS!");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kHelp});

    // Given no code, the field is left open.
    TVCEdit typed;
    g_newWindow = [&] {
        auto window = std::make_unique<FakeWindow>();
        window->shown = [&](FakeWindow& w) {
            // Overwrites the text left from the first window, so the "" expected below comes from
            // this one.
            locked = w.locked;
            return false;
        };
        return window;
    };
    EXPECT_FALSE(typed.ChangeVC());
    EXPECT_EQ(locked, "");
}

// The factory's exception does not leave ChangeVC: it turns into a false result and one warning
// box that holds only the class name.
TEST_F(VerifyCodeForm, AWindowThatFailsIsReportedByTheClassOfItsError) {
    g_newWindow = []() -> std::unique_ptr<TfrmVCEditWindow> { throw std::bad_alloc(); };
    EXPECT_FALSE(editor_.ChangeVC());
    // ASSERT stops the test here if there is no box, before the first one is indexed.
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, platform::BoxKind::Warning);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "bad_alloc");
}

// The count is passed by reference and carried from call to call: it stays 0 for the same code,
// reaches 3 in the loop, and the fourth and fifth mismatches no longer offer another try.
TEST(VerifyCodeRules, MismatchesCountUntilTheFourth) {
    int count = 0;
    EXPECT_EQ(CheckVerifyCodes("OLD", "OLD", "OLD", count), VerifyCodeStep::SameAsCurrent);
    EXPECT_EQ(count, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(CheckVerifyCodes("OLD", "NEW", "NEX", count), VerifyCodeStep::MismatchTryAgain);
    EXPECT_EQ(CheckVerifyCodes("OLD", "NEW", "NEX", count), VerifyCodeStep::Mismatch);
    EXPECT_EQ(CheckVerifyCodes("OLD", "NEW", "NEX", count), VerifyCodeStep::Mismatch);
    EXPECT_EQ(CheckVerifyCodes("old", "OLD", "OLD", count), VerifyCodeStep::Send);  // compared as typed
}

// The name comes without its namespace, "bad_alloc" and not "std::bad_alloc", and a thrown value
// need not be an exception class: 42 gives "int".
TEST(VerifyCodeRules, AnErrorIsReportedByTheNameOfItsClass) {
    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(platform::EConvertError("x"))), "EConvertError");
    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(std::bad_alloc())), "bad_alloc");
    EXPECT_EQ(ErrorClassName(std::make_exception_ptr(42)), "int");
}

TEST(VerifyCodeFormParts, ThreeCodeFieldsWithTheirCaptionsAndThreeButtons) {
    const forms::PartList parts = TfrmVCEdit::DesignParts();
    const struct {
        const char* field;
        const char* label;
        const char* caption;
        int top;
    } fields[] = {{"edtOldVC", "lblOldVC", "&Old verify code:", 16},
                  {"edtNewVC", "lblNewVC", "&New verify code:", 48},
                  {"edtConfirmVC", "lblConfirmVC", "Con&firm new verify code:", 80}};
    // Runs on through both loops, so the fields take 0 to 2 and the buttons 3 to 5, with no gap or
    // double in the Tab order.
    int tab = 0;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        const forms::Part& field = FindPart(parts, f.field);
        EXPECT_EQ(field.kind, forms::PartKind::CodeEdit);
        EXPECT_EQ(field.place, (forms::Rect{160, f.top, 121, 21}));
        EXPECT_EQ(field.tabOrder, tab++);
        // The "&" in the caption marks the access key, and focusTarget names the field it leads
        // to: Alt+N goes to edtNewVC.
        const forms::Part& label = FindPart(parts, f.label);
        EXPECT_EQ(label.caption, f.caption);
        EXPECT_EQ(label.focusTarget, f.field);
    }
    for (const char* name : {"btnOK", "btnCancel", "btnHelp"}) {
        EXPECT_EQ(FindPart(parts, name).tabOrder, tab++) << name;
        EXPECT_FALSE(FindPart(parts, name).isDefault) << name;  // the form chooses
    }
    EXPECT_TRUE(FindPart(parts, "btnCancel").isCancel);
    EXPECT_EQ(FindPart(parts, "btnHelp").buttonKind, forms::ButtonKind::Help);
    // Three fields, three labels and three buttons; a part added to the design fails here.
    EXPECT_EQ(parts.size(), 9u);
    EXPECT_EQ(std::string(TfrmVCEdit::kCaption), "Change TOLVANE Verify Code");
}

}  // namespace
