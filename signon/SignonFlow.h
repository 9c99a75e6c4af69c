// One sign-on in plain code: the calls, the order they come in and what each
// reply leads to, written once for every front end. The sign-on windows, kavro-call
// and the scripted sign-on of tests only answer its prompts: a message to show,
// a new verify code, the sign-on message, a division to pick.
//
// The steps, as the connect sequence runs them through rpc/SignonInterface.h:
// RunSetup ("QLN SIGNON SETUP"), then, when codes are asked, one try after
// another ("QLN AV CODE") until one ends, then CheckDivision ("QLN DIVISION GET",
// and "QLN DIVISION SET" with the code picked). The component keeps what they
// said of the user (TRPCKavro::SignedOnAs): the number of the accepted reply,
// the division picked.
//
// Codes are never shown, logged or kept: every try wipes the codes it was given.
#pragma once

#include "signon/SignonReplies.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace rpc { class TRPCKavro; }

namespace signon {

// "QLN SIGNON SETUP", read: lines 0 to 3 for the status strip, line 5 for
// whether codes are asked.
struct SignonSetup {
    std::string server, volume, uci, port;
    bool codesAsked = true;
};

// The codes of one try, as typed.
struct TypedCodes {
    std::string access;
    std::string verify;
};

// What the person is told on the way.
enum class SignonNotice {
    Refused,               // the server's text; the sign-on cannot go on
    NotAccepted,           // the server's text; another try may follow
    MustChangeVerifyCode,  // SignonFlow::kMustChangeVerifyCode
};

// The division step's one question.
class DivisionPrompt {
public:
    virtual ~DivisionPrompt() = default;
    // The server lists `count` (above 0) divisions in `reply` ("QLN DIVISION
    // GET", lines 1 to count): the code of the one the person picks, nothing
    // when none is picked.
    virtual std::optional<std::string> ChooseDivision(int count, const ReplyLines& reply) = 0;
};

class SignonPrompts : public DivisionPrompt {
public:
    // The codes for the next try; nothing when the person gives up. A front end
    // with a window of its own asks in that window and hands each try to
    // SignonFlow::TryCodes instead.
    virtual std::optional<TypedCodes> AskCodes() = 0;
    virtual void ShowNotice(SignonNotice notice, const std::string& text) = 0;
    // The verify code must be changed now; true when the server took a new one.
    virtual bool ChangeVerifyCode(rpc::TRPCKavro& component, const std::string& currentCode) = 0;
    // The server's sign-on message after the codes were accepted (may hold no lines).
    virtual void ShowSignonMessage(const ReplyLines& lines) = 0;
    // An error ended a try as Cancel does; the sign-on stands as it was then.
    virtual void ReportError(std::exception_ptr error) = 0;
};

// What a try left for the front end to do.
enum class TryOutcome {
    TryAgain,    // codes not accepted: ask again
    Ended,       // refused, changed or signed on: SignedOn() tells which
    Unreadable,  // the reply could not be read: UnreadableReply() fails the sign-on
};

class SignonFlow {
public:
    static constexpr const char* kMustChangeVerifyCode = "You must change your VERIFY CODE at this time.";

    // Both must outlive the flow.
    SignonFlow(rpc::TRPCKavro& component, SignonPrompts& prompts) : component_(component), prompts_(prompts) {}

    rpc::TRPCKavro& Component() const { return component_; }

    // "QLN SIGNON SETUP". A failed call is let out as it is, or, when
    // `callFailure` is given, kept there with codes asked and nothing else read.
    // A reply of fewer than four lines throws platform::EListError.
    SignonSetup RunSetup(std::exception_ptr* callFailure = nullptr);

    // One try with the codes, which are wiped whatever happens. A failed call is
    // let out; SignedOn() still tells what stood when it came.
    TryOutcome TryCodes(std::string& access, std::string& verify);

    // Asks for codes and tries them until a try ends or the person gives up.
    // An error of a try goes to ReportError and ends the tries; an unreadable
    // reply is let out. Returns SignedOn().
    bool AskAndTry();

    bool SignedOn() const { return signedOn_; }
    std::exception_ptr UnreadableReply() const { return unreadable_; }

    // The division step through the prompts; see CheckDivisionWith.
    bool CheckDivision(const std::string& text);

private:
    rpc::TRPCKavro& component_;
    SignonPrompts& prompts_;
    bool signedOn_ = false;
    std::exception_ptr unreadable_;
};

// True when the division step is satisfied: the server lists no divisions, or
// the prompt picked one, which is then sent with "QLN DIVISION SET". `text`,
// when not empty, is the only parameter of "QLN DIVISION GET". A line 0 that is
// no whole number throws platform::EConvertError. A negative count asks nothing
// and answers false.
bool CheckDivisionWith(const std::string& text, rpc::TRPCKavro& component, DivisionPrompt& prompt);

// "QLN DIVISION SET" with the code; returns reply line 0, empty when the reply
// has no lines.
std::string SetDivision(const std::string& divisionCode, rpc::TRPCKavro& component);

// The entries of a "QLN DIVISION GET" reply as a person reads the list:
// alphabetical without regard to letter case, equal ones in the server's order.
std::vector<DivisionEntry> SortedDivisionEntries(const ReplyLines& reply, int count);

}  // namespace signon
