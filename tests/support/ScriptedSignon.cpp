/*
 * Answers the sign-on flow's prompts from codes and a division fixed at construction. RunSignOn
 * and ShowModal each build a SignonFlow with this object as its prompts, and the flow calls back
 * into AskCodes and ChooseDivision. SetSignonComponent must come before either, since both
 * dereference component_.
 */
#include "ScriptedSignon.h"

#include "platform/forms/Codes.h"

using namespace rpc;
using namespace signon;

ScriptedSignon::ScriptedSignon(std::string accessCode, std::string verifyCode, std::optional<std::string> division)
    : access_(std::move(accessCode)), verify_(std::move(verifyCode)), division_(std::move(division)) {}

ScriptedSignon::~ScriptedSignon() {
    // Another sign-on installed since then keeps its place.
    if (GetSignonInterface() == this) SetSignonInterface(nullptr);
    forms::WipeCode(access_);
    forms::WipeCode(verify_);
}

bool ScriptedSignon::RunSignOn() {
    setupFailure_ = nullptr;
    SignonFlow flow(*component_, *this);
    return flow.RunSetup(&setupFailure_).codesAsked;
}

int ScriptedSignon::ShowModal() {
    ++signOns_;
    tryFailure_ = nullptr;
    // Allows the codes once more for this sign-on; AskCodes then refuses a second request, so the
    // same pair is not typed twice.
    asked_ = false;
    SignonFlow flow(*component_, *this);
    return flow.AskAndTry() ? 1 : 0;
}

bool ScriptedSignon::CheckDivision(const std::string& text, TRPCKavro* component) {
    return CheckDivisionWith(text, *component, *this);
}

std::optional<TypedCodes> ScriptedSignon::AskCodes() {
    if (asked_) return std::nullopt;
    asked_ = true;
    return TypedCodes{access_, verify_};
}

std::optional<std::string> ScriptedSignon::ChooseDivision(int count, const ReplyLines& reply) {
    const std::vector<DivisionEntry> entries = SortedDivisionEntries(reply, count);
    // Without a named division the first sorted entry wins; a name not in the list, or an empty
    // list, gives no choice.
    for (const DivisionEntry& entry : entries)
        if (!division_ || entry.code == *division_) return entry.code;
    return std::nullopt;
}

std::unique_ptr<ScriptedSignon> InstallScriptedSignon(std::string accessCode, std::string verifyCode,
                                                      std::optional<std::string> division) {
    auto signon = std::make_unique<ScriptedSignon>(std::move(accessCode), std::move(verifyCode), std::move(division));
    // Only a raw pointer is registered; the caller's unique_ptr owns the object.
    SetSignonInterface(signon.get());
    return signon;
}
