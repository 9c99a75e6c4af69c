#include "signon/SignonFlow.h"

#include "platform/convert.h"
#include "platform/forms/Codes.h"
#include "platform/textcase.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"

#include <algorithm>

namespace signon {

SignonSetup SignonFlow::RunSetup(std::exception_ptr* callFailure) {
    SignonSetup setup;
    component_.SetRemoteProcedure("QLN SIGNON SETUP");
    try {
        component_.RunProcedure();
    } catch (...) {
        if (!callFailure) throw;
        *callFailure = std::current_exception();
        return setup;
    }
    const ReplyLines& reply = component_.Results();
    setup.server = ReplyLine(reply, 0);
    setup.volume = ReplyLine(reply, 1);
    setup.uci = ReplyLine(reply, 2);
    setup.port = ReplyLine(reply, 3);
    setup.codesAsked = CodesAsked(reply);
    return setup;
}

TryOutcome SignonFlow::TryCodes(std::string& access, std::string& verify) {
    std::string codes = access + ";" + verify;
    struct WipeOnExit {
        std::string* codes[3];
        ~WipeOnExit() {
            for (std::string* code : codes) forms::WipeCode(*code);
        }
    } wipe{{&access, &verify, &codes}};
    signedOn_ = false;

    rpc::TParamRecord& param = component_.Param(0);
    param.SetValue(Scramble(codes));
    param.SetKind(rpc::pkLiteral);
    forms::WipeCode(codes);
    component_.SetRemoteProcedure("QLN AV CODE");
    component_.RunProcedure();

    // Read whole before anything is acted on, so a sign-on either goes through
    // or fails once.
    SignonReply reply;
    try {
        reply = ReadSignonReply(component_.Results());
    } catch (...) {
        unreadable_ = std::current_exception();
        return TryOutcome::Unreadable;
    }

    // Line 0 of an accepted reply is the server's number for the user; kept
    // before a verify code change replaces the results.
    const std::string userNumber = ReplyLine(component_.Results(), 0);

    switch (reply.verdict) {
    case SignonVerdict::Refused:
        prompts_.ShowNotice(SignonNotice::Refused, reply.text);
        return TryOutcome::Ended;
    case SignonVerdict::ChangeVerifyCode:
        prompts_.ShowNotice(SignonNotice::MustChangeVerifyCode, kMustChangeVerifyCode);
        signedOn_ = prompts_.ChangeVerifyCode(component_, verify);
        if (signedOn_ && userNumber != "0") component_.SignedOnAs().userNumber = userNumber;
        return TryOutcome::Ended;
    case SignonVerdict::NotAccepted:
        prompts_.ShowNotice(SignonNotice::NotAccepted, reply.text);
        return TryOutcome::TryAgain;
    case SignonVerdict::SignedOn:
        break;
    }
    // Signed on before the message: an error in showing it does not undo that.
    signedOn_ = true;
    component_.SignedOnAs().userNumber = userNumber;
    if (reply.message) prompts_.ShowSignonMessage(*reply.message);
    return TryOutcome::Ended;
}

bool SignonFlow::AskAndTry() {
    while (std::optional<TypedCodes> typed = prompts_.AskCodes()) {
        TryOutcome outcome;
        try {
            outcome = TryCodes(typed->access, typed->verify);
        } catch (...) {
            prompts_.ReportError(std::current_exception());
            return signedOn_;
        }
        if (outcome == TryOutcome::Unreadable) std::rethrow_exception(unreadable_);
        if (outcome == TryOutcome::Ended) return signedOn_;
    }
    return signedOn_;
}

bool SignonFlow::CheckDivision(const std::string& text) { return CheckDivisionWith(text, component_, prompts_); }

bool CheckDivisionWith(const std::string& text, rpc::TRPCKavro& component, DivisionPrompt& prompt) {
    if (!text.empty()) {
        rpc::TParamRecord& param = component.Param(0);
        param.SetValue(text);
        param.SetKind(rpc::pkLiteral);
    }
    component.SetRemoteProcedure("QLN DIVISION GET");
    component.RunProcedure();
    const int count = platform::StrToInt(ReplyLine(component.Results(), 0));
    if (count == 0) return true;
    if (count < 0) return false;
    // Each sign-on's division is the one picked in it, never one left from an
    // earlier sign-on (perhaps another user's). The code is the chosen entry's
    // own, never read back out of its text, since a name may hold brackets.
    const ReplyLines reply = component.Results();
    const std::optional<std::string> code = prompt.ChooseDivision(count, reply);
    if (!code) return false;
    SetDivision(*code, component);
    std::string chosen = *code;
    for (const DivisionEntry& entry : DivisionEntries(reply, count))
        if (entry.code == *code) {
            chosen = entry.text;
            break;
        }
    component.SignedOnAs().division = chosen;
    return true;
}

std::string SetDivision(const std::string& divisionCode, rpc::TRPCKavro& component) {
    rpc::TParamRecord& param = component.Param(0);
    param.SetValue(divisionCode);
    param.SetKind(rpc::pkLiteral);
    component.SetRemoteProcedure("QLN DIVISION SET");
    component.RunProcedure();
    // Nothing is relied on in this reply: a server may send none.
    const ReplyLines& reply = component.Results();
    return reply.empty() ? std::string() : reply.front();
}

std::vector<DivisionEntry> SortedDivisionEntries(const ReplyLines& reply, int count) {
    std::vector<DivisionEntry> entries = DivisionEntries(reply, count);
    std::stable_sort(entries.begin(), entries.end(), [](const DivisionEntry& a, const DivisionEntry& b) {
        return platform::CompareText(a.text, b.text) < 0;
    });
    return entries;
}

}  // namespace signon
