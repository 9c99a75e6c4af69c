#include "ScriptedSignon.h"

#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "signon/SignonReplies.h"

ScriptedSignon::ScriptedSignon(std::string accessCode, std::string verifyCode,
                               std::function<void(const std::string&)> tell)
    : access_(std::move(accessCode)), verify_(std::move(verifyCode)), tell_(std::move(tell)) {}

ScriptedSignon::~ScriptedSignon() {
    if (GetSignonInterface() == this) SetSignonInterface(nullptr);
}

bool ScriptedSignon::RunSignOn() {
    setupFailure_ = nullptr;
    try {
        component_->SetRemoteProcedure("QLN SIGNON SETUP");
        component_->RunProcedure();
    } catch (...) {
        setupFailure_ = std::current_exception();
        return true;
    }
    const auto& lines = component_->Results();
    Tell("sign-on set-up: server " + (lines.empty() ? std::string() : lines[0]));
    return CodesAsked(lines);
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
        Tell("the sign-on call failed");
        return 0;
    }
    const auto& lines = component_->Results();
    const bool accepted = ReadSignonVerdict(lines) == SignonVerdict::SignedOn;
    Tell(accepted ? "signed on" : "the codes were not accepted");
    return accepted ? 1 : 0;
}

bool ScriptedSignon::CheckDivision(const std::string&, TRPCKavro* component) {
    component->SetRemoteProcedure("QLN DIVISION GET");
    component->RunProcedure();
    return true;
}

std::unique_ptr<ScriptedSignon> InstallScriptedSignon(std::string accessCode, std::string verifyCode,
                                                      std::function<void(const std::string&)> tell) {
    auto signon = std::make_unique<ScriptedSignon>(std::move(accessCode), std::move(verifyCode), std::move(tell));
    SetSignonInterface(signon.get());
    return signon;
}
