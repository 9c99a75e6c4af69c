/*
 * Answers the connect sequence from stored codes: RunSignOn tells whether codes are asked for, and
 * ShowModal sends them and returns 1 when they are accepted. Both work through component_, which
 * must be set first.
 */
#include "ScriptedSignon.h"

#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "signon/SignonReplies.h"

ScriptedSignon::ScriptedSignon(std::string accessCode, std::string verifyCode)
    : access_(std::move(accessCode)), verify_(std::move(verifyCode)) {}

ScriptedSignon::~ScriptedSignon() {
    // Compared first, so an interface installed later by someone else stays in place.
    if (GetSignonInterface() == this) SetSignonInterface(nullptr);
}

bool ScriptedSignon::RunSignOn() {
    setupFailure_ = nullptr;
    try {
        component_->SetRemoteProcedure("QLN SIGNON SETUP");
        component_->RunProcedure();
    } catch (...) {
        // Kept for SetupFailure, since the true returned here does not show that the call failed.
        setupFailure_ = std::current_exception();
        return true;
    }
    return CodesAsked(component_->Results());
}

int ScriptedSignon::ShowModal() {
    ++signOns_;
    TParamRecord& codes = component_->Param(0);
    codes.SetKind(pkLiteral);
    codes.SetValue(Scramble(access_ + ";" + verify_));
    component_->SetRemoteProcedure("QLN AV CODE");
    try {
        component_->RunProcedure();
    } catch (...) {
        // A failed call gives the same 0 as refused codes.
        return 0;
    }
    return ReadSignonReply(component_->Results()).verdict == SignonVerdict::SignedOn ? 1 : 0;
}

bool ScriptedSignon::CheckDivision(const std::string&, TRPCKavro* component) {
    component->SetRemoteProcedure("QLN DIVISION GET");
    component->RunProcedure();
    return true;
}

std::unique_ptr<ScriptedSignon> InstallScriptedSignon(std::string accessCode, std::string verifyCode) {
    auto signon = std::make_unique<ScriptedSignon>(std::move(accessCode), std::move(verifyCode));
    // Only a raw pointer is registered; dropping the returned object uninstalls it.
    SetSignonInterface(signon.get());
    return signon;
}
