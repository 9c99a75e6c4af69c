// A sign-on without windows, behind rpc/SignonInterface.h: it makes the calls the
// sign-on window makes, with codes given in code, through the component the
// connect sequence names, and reads the replies by the sign-on windows' rules.
// For tests and benchmarks; the upload utility and its demo driver never install it.
//
// Calls: "QLN SIGNON SETUP" (its line 5 "1": no codes are asked), then
// "QLN AV CODE" with Scramble(access + ";" + verify), then "QLN DIVISION GET".
// Signed on when the codes were accepted: line 0 not "0", lines 1 and 2 not "1";
// a reply too short to read fails the connect as in the sign-on window.
#pragma once

#include "rpc/SignonInterface.h"

#include <memory>
#include <string>

class ScriptedSignon : public SignonInterface {
public:
    ScriptedSignon(std::string accessCode, std::string verifyCode);
    // Uninstalls itself when installed.
    ~ScriptedSignon() override;

    void CreateWindow() override {}
    void SetSignonComponent(TRPCKavro* component) override { component_ = component; }
    bool RunSignOn() override;
    std::exception_ptr SetupFailure() const override { return setupFailure_; }
    int ShowModal() override;
    bool CheckDivision(const std::string& text, TRPCKavro* component) override;
    void DisposeWindow() override {}

    int SignOns() const { return signOns_; }

private:
    std::string access_;
    std::string verify_;
    TRPCKavro* component_ = nullptr;
    std::exception_ptr setupFailure_;
    int signOns_ = 0;
};

// Installs a ScriptedSignon for as long as the returned object lives.
std::unique_ptr<ScriptedSignon> InstallScriptedSignon(std::string accessCode, std::string verifyCode);
