// A sign-on without windows, behind rpc/SignonInterface.h: the sign-on flow with
// its prompts answered in code, through the component the connect sequence
// names. For tests and benchmarks; the upload utility and its demo driver never
// install it.
//
// The person it stands for types the given codes once per sign-on, changes no
// verify code, reads no message, and picks the named division, or else the
// first the list shows.
#pragma once

#include "rpc/SignonInterface.h"
#include "signon/SignonFlow.h"

#include <memory>
#include <optional>
#include <string>

class ScriptedSignon : public rpc::SignonInterface, private signon::SignonPrompts {
public:
    ScriptedSignon(std::string accessCode, std::string verifyCode, std::optional<std::string> division = {});
    // Uninstalls itself when installed; wipes the codes.
    ~ScriptedSignon() override;

    void CreateWindow() override {}
    void SetSignonComponent(rpc::TRPCKavro* component) override { component_ = component; }
    bool RunSignOn() override;
    std::exception_ptr SetupFailure() const override { return setupFailure_; }
    int ShowModal() override;
    bool CheckDivision(const std::string& text, rpc::TRPCKavro* component) override;
    void DisposeWindow() override {}

    int SignOns() const { return signOns_; }
    // What ended the last try as Cancel does (a failed call), else null.
    std::exception_ptr TryFailure() const { return tryFailure_; }

private:
    std::optional<signon::TypedCodes> AskCodes() override;
    void ShowNotice(signon::SignonNotice, const std::string&) override {}
    bool ChangeVerifyCode(rpc::TRPCKavro&, const std::string&) override { return false; }
    void ShowSignonMessage(const signon::ReplyLines&) override {}
    void ReportError(std::exception_ptr error) override { tryFailure_ = error; }
    std::optional<std::string> ChooseDivision(int count, const signon::ReplyLines& reply) override;

    std::string access_;
    std::string verify_;
    std::optional<std::string> division_;
    rpc::TRPCKavro* component_ = nullptr;
    std::exception_ptr setupFailure_;
    std::exception_ptr tryFailure_;
    bool asked_ = false;
    int signOns_ = 0;
};

// Installs a ScriptedSignon for as long as the returned object lives.
std::unique_ptr<ScriptedSignon> InstallScriptedSignon(std::string accessCode, std::string verifyCode,
                                                      std::optional<std::string> division = {});
