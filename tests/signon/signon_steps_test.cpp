// The sign-on flow with its prompts answered in code, through a component
// connected to the stand-in server: what each verdict asks of the person, what
// is left of the codes, and the division step every front end shares.
#include "ScriptedSignon.h"
#include "support/UploadSite.h"

#include "platform/exception.h"
#include "platform/guarded.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "signon/SignonFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace signon;

using namespace rpc;

namespace {

using testing_support::UploadSite;

struct RecordingPrompts : SignonPrompts {
    std::vector<TypedCodes> tries;  // handed out by AskCodes, in order
    std::vector<std::string> said;  // "refused: ...", "not accepted: ...", "must change: ..."
    std::vector<std::string> changedFrom;
    bool changeAnswer = false;
    std::optional<ReplyLines> message;
    std::function<void()> onMessage;
    std::vector<std::string> errors;
    std::optional<std::string> division;
    std::vector<std::string> offered;

    // Each call uses up one pair. An empty list answers with no codes, as a person who cancels
    // does, so a flow that asks again comes to an end.
    std::optional<TypedCodes> AskCodes() override {
        if (tries.empty()) return std::nullopt;
        TypedCodes next = tries.front();
        tries.erase(tries.begin());
        return next;
    }
    void ShowNotice(SignonNotice notice, const std::string& text) override {
        // Indexed by the number of the notice, so the order here must follow SignonNotice: 0
        // refused, 1 not accepted, 2 must change. A further notice needs its own text, or the
        // index runs past the array.
        const char* what[] = {"refused: ", "not accepted: ", "must change: "};
        said.push_back(what[static_cast<int>(notice)] + text);
    }
    // Changes nothing on the server. It notes which verify code the flow hands on and gives the
    // preset answer for whether the change went through.
    bool ChangeVerifyCode(TRPCKavro&, const std::string& current) override {
        changedFrom.push_back(current);
        return changeAnswer;
    }
    void ShowSignonMessage(const ReplyLines& lines) override {
        // Stored before the hook runs, so the message is on record even when onMessage throws.
        message = lines;
        if (onMessage) onMessage();
    }
    void ReportError(std::exception_ptr error) override { errors.push_back(platform::ExceptionText(error)); }
    std::optional<std::string> ChooseDivision(int count, const ReplyLines& reply) override {
        // Lists the divisions through the same SortedDivisionEntries that the tests check, then
        // answers with the preset pick; no value means none was picked.
        for (const DivisionEntry& entry : SortedDivisionEntries(reply, count)) offered.push_back(entry.text);
        return division;
    }
};

class SignonSteps : public ::testing::Test {
protected:
    // A component connected to a stand-in of the demo scenario, signed on as PHARM2.
    void Connect(std::vector<standin::FaultRule> faults = {}) {
        site_ = std::make_unique<UploadSite>(std::move(faults));
        // Has to be in place before SetConnected(true), which signs on through it. This sign-on is
        // also the first "QLN AV CODE" call the server sees, which matters to tests that count
        // calls.
        auto signon = InstallScriptedSignon("PHARM2", "PHARM2PASS!");
        rpc_.SetServer("127.0.0.1");
        rpc_.SetListenerPort(site_->port());
        rpc_.SetConnected(true);
    }
    // Disconnects while the server still runs. The members go only after this, rpc_ before site_
    // because it is declared later.
    void TearDown() override { rpc_.SetConnected(false); }

    std::unique_ptr<UploadSite> site_;
    TRPCKavro rpc_;
};

const ReplyLines kDemoMessage{"Welcome to the Tolvane demonstration server.",
                              "Invoices uploaded here go to the demo record only."};

TEST_F(SignonSteps, EachVerdictAsksOfThePersonWhatTheSignonWindowAsksAndWipesTheCodes) {
    struct Case {
        const char* name;
        std::string access, verify;
        bool changeAnswer;
        TryOutcome outcome;
        bool signedOn;
        std::vector<std::string> said;
        std::vector<std::string> changedFrom;
        bool message;
        std::string userNumber;  // what the component keeps: line 0 of a sign-on that went through
    } cases[] = {
        {"accepted", "pharm2", "pharm2pass!", false, TryOutcome::Ended, true, {}, {}, true, "101"},
        {"not accepted", "PHARM2", "WRONGPASS!", false, TryOutcome::TryAgain, false,
         {"not accepted: Not a valid ACCESS CODE/VERIFY CODE pair."}, {}, false, ""},
        {"refused", "LOCK1", "LOCK1PASS!", false, TryOutcome::Ended, false,
         {"refused: This account is locked. Call the IRM help desk."}, {}, false, ""},
        {"verify code changed", "NEW1", "CHANGEME1", true, TryOutcome::Ended, true,
         {"must change: You must change your VERIFY CODE at this time."}, {"CHANGEME1"}, false, "102"},
        {"verify code not changed", "NEW1", "CHANGEME1", false, TryOutcome::Ended, false,
         {"must change: You must change your VERIFY CODE at this time."}, {"CHANGEME1"}, false, ""},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        prompts.changeAnswer = c.changeAnswer;
        SignonFlow flow(rpc_, prompts);
        // The component is shared by the cases. Without this, the "101" kept from "accepted" could
        // still be there when "not accepted" expects an empty number.
        rpc_.SignedOnAs() = {};
        // TryCodes empties the strings it is given, so it gets copies and the table stays whole.
        std::string access = c.access, verify = c.verify;
        // The first case types both codes in small letters and is accepted all the same.
        EXPECT_EQ(flow.TryCodes(access, verify), c.outcome);
        // A verify code that must be changed counts as signed on only if ChangeVerifyCode answered
        // true; the last two cases differ in nothing but that answer.
        EXPECT_EQ(flow.SignedOn(), c.signedOn);
        EXPECT_EQ(prompts.said, c.said);
        EXPECT_EQ(prompts.changedFrom, c.changedFrom);
        EXPECT_EQ(rpc_.SignedOnAs().userNumber, c.userNumber);
        EXPECT_EQ(rpc_.SignedOnAs().division, "");
        EXPECT_EQ(prompts.message.has_value(), c.message);
        if (c.message) {
            EXPECT_EQ(*prompts.message, kDemoMessage);
        }
        // Both codes are gone after every outcome in the table, refusals included.
        EXPECT_EQ(access, "");
        EXPECT_EQ(verify, "");
        EXPECT_TRUE(prompts.errors.empty());
    }
}

TEST_F(SignonSteps, TriesGoOnUntilOneEndsAndAnErrorEndsThemAsCancelDoes) {
    standin::FaultRule failing;
    failing.procedure = "QLN AV CODE";
    // Connect's own sign-on is call 1, the wrong pair call 2, the right pair call 3, so call 4 is
    // the one the second flow makes. Another sign-on before it would move the fault.
    failing.procedureCall = 4;
    failing.fault.kind = standin::FaultKind::Error;
    failing.fault.text = "Sign-on store unavailable";
    Connect({failing});

    RecordingPrompts prompts;
    prompts.tries = {{"PHARM2", "WRONG1"}, {"PHARM2", "PHARM2PASS!"}, {"PHARM2", "NEVER TRIED"}};
    SignonFlow first(rpc_, prompts);
    EXPECT_TRUE(first.AskAndTry());  // the wrong codes, then the right ones
    EXPECT_EQ(prompts.said.size(), 1u);
    // The third pair is still there, so the flow stopped asking once it was signed on.
    ASSERT_EQ(prompts.tries.size(), 1u);

    SignonFlow second(rpc_, prompts);
    EXPECT_FALSE(second.AskAndTry());
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_NE(prompts.errors[0].find("Sign-on store unavailable"), std::string::npos) << prompts.errors[0];
    // The failing pair was taken, and the error came through ReportError instead of out of
    // AskAndTry.
    EXPECT_TRUE(prompts.tries.empty());

    // An error after the codes were accepted leaves the user signed on.
    RecordingPrompts failingMessage;
    failingMessage.tries = {{"PHARM2", "PHARM2PASS!"}};
    failingMessage.onMessage = [] { throw platform::Exception("The message window could not be made."); };
    SignonFlow third(rpc_, failingMessage);
    EXPECT_TRUE(third.AskAndTry());
    EXPECT_EQ(failingMessage.errors, (std::vector<std::string>{"The message window could not be made."}));
}

TEST_F(SignonSteps, ADivisionIsSentOnlyWhenOneIsPicked) {
    Connect();
    struct Case {
        const char* name;
        std::string access, verify;
        std::optional<std::string> pick;
        bool answer;
        bool offered;
        std::string sent;
    } cases[] = {
        {"picked", "PHARM1", "PHARM1PASS!", "501", true, true, "division 501"},
        {"none picked", "PHARM1", "PHARM1PASS!", std::nullopt, false, true, ""},
        {"no divisions", "PHARM2", "PHARM2PASS!", std::nullopt, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        prompts.tries = {{c.access, c.verify}};
        prompts.division = c.pick;
        SignonFlow flow(rpc_, prompts);
        ASSERT_TRUE(flow.AskAndTry());
        // The log keeps growing over the cases. Reading from here leaves out the "division 501" of
        // the first case when the second looks for none.
        const std::size_t before = site_->standin().log().size();
        EXPECT_EQ(flow.CheckDivision(""), c.answer);
        const std::vector<std::string> both{"MAIN PHARMACY (500)", "OUTPATIENT PHARMACY (501)"};
        EXPECT_EQ(prompts.offered, c.offered ? both : std::vector<std::string>());
        const auto log = site_->standin().log();
        bool set = false;
        for (std::size_t i = before; i < log.size(); ++i) {
            if (log[i].find("QLN DIVISION SET") == std::string::npos) continue;
            set = true;
            EXPECT_NE(log[i].find(c.sent), std::string::npos) << log[i];
        }
        // The loop above passes when nothing was logged, and an empty text is found in any line,
        // so only this check catches a division that was missed or sent unasked.
        EXPECT_EQ(set, !c.sent.empty());
    }
}

TEST(DivisionList, ShowsTheEntriesAsAPersonReadsThemWithoutRegardToLetterCase) {
    const ReplyLines reply{"4", "1^b pharmacy^7", "2^A PHARMACY^8", "3^CLINIC^9", "4^apothecary^10", "5^Z^11"};
    std::vector<std::string> texts, codes;
    // "4^apothecary^10" becomes the text "apothecary (10)" with the code "10"; the leading number
    // is not shown. Sorted by plain character values, "CLINIC" would come before "apothecary".
    for (const DivisionEntry& entry : SortedDivisionEntries(reply, 4)) {
        texts.push_back(entry.text);
        codes.push_back(entry.code);
    }
    // The count, not the lines behind it, says how many there are.
    EXPECT_EQ(texts, (std::vector<std::string>{"A PHARMACY (8)", "apothecary (10)", "b pharmacy (7)", "CLINIC (9)"}));
    // The codes move with their texts, so a row picked in the sorted list still gives its own
    // division.
    EXPECT_EQ(codes, (std::vector<std::string>{"8", "10", "7", "9"}));
}

TEST(ScriptedSignonDivision, SignsOnInTheNamedDivisionAndFailsWithoutIt) {
    struct Case {
        const char* name;
        std::optional<std::string> division;
        bool connected;
        std::string sent;
    } cases[] = {
        {"named", "501", true, "division 501"},
        {"the first shown when none is named", std::nullopt, true, "division 500"},
        {"not the user's", "999", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its log holds only what this case sent.
        UploadSite site;
        auto signon = InstallScriptedSignon("PHARM1", "PHARM1PASS!", c.division);
        TRPCKavro rpc;
        rpc.SetServer("127.0.0.1");
        rpc.SetListenerPort(site.port());
        int code = 0;
        try {
            rpc.SetConnected(true);
        } catch (const EKavroError& e) {
            code = e.ErrorCode();
        }
        EXPECT_EQ(rpc.Connected(), c.connected);
        // No exception leaves the code at 0. A division the user does not have, such as "999",
        // fails the connect with 20004 although the codes were right.
        EXPECT_EQ(code, c.connected ? 0 : 20004);
        if (!c.sent.empty()) {
            EXPECT_TRUE(site.standin().logHas(c.sent));
        }
        rpc.SetConnected(false);
    }
}

}  // namespace
