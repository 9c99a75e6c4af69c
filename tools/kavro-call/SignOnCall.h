// kavro-call's signed-on mode: the user's codes read from a file that only its
// owner may read, a real sign-on through the client component with the sign-on
// step answered from that file instead of a window, then the context and the
// call. The codes are never taken from the command line, and never printed.
#pragma once

#include "AccessCodeFile.h"
#include "rpc/SignonInterface.h"
#include "signon/SignonFlow.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rpc { class TParams; }

// The options that belong to this mode, and the list parameter that both modes take.
struct SignOnOptions {
    std::string codesFile;               // --access-code-file; empty: no sign-on
    std::optional<std::string> context;  // --context
    std::optional<std::string> division; // --division
    std::vector<std::pair<std::string, std::string>> list;  // --list SUBSCRIPT=VALUE, in order

    // Takes the option's value; false with `error` set when it is not one.
    bool Take(const std::string& option, const std::string& value, std::string& error);
    // An error for options that need the sign-on without it; empty when none.
    std::string Check() const;
};

// The literals as Param[0..], then the list entries, when there are any, as one
// list parameter behind them.
void FillParams(rpc::TParams& params, const std::vector<std::string>& literals,
                const std::vector<std::pair<std::string, std::string>>& list);

// The sign-on step answered from the codes file: the sign-on flow's prompts,
// with the codes file's one try, the division named on the command line, and
// what the server says (or what went wrong) written to `messages`; codes never
// are. A reply the flow cannot read fails the connect with the same error as in
// the sign-on window.
class CodeFileSignon final : public rpc::SignonInterface, private signon::SignonPrompts {
public:
    CodeFileSignon(SignonCodes codes, std::optional<std::string> division, std::ostream& messages);
    ~CodeFileSignon() override;

    void CreateWindow() override {}
    void SetSignonComponent(rpc::TRPCKavro* component) override { component_ = component; }
    bool RunSignOn() override;
    // The set-up call's failure is let out as it is.
    std::exception_ptr SetupFailure() const override { return nullptr; }
    int ShowModal() override;
    bool CheckDivision(const std::string& text, rpc::TRPCKavro* component) override;
    void DisposeWindow() override {}

private:
    signon::SignonFlow& Flow();

    std::optional<signon::TypedCodes> AskCodes() override;
    void ShowNotice(signon::SignonNotice notice, const std::string& text) override;
    // No window here to change it in.
    bool ChangeVerifyCode(rpc::TRPCKavro&, const std::string&) override { return false; }
    void ShowSignonMessage(const signon::ReplyLines& lines) override;
    void ReportError(std::exception_ptr error) override;
    std::optional<std::string> ChooseDivision(int count, const signon::ReplyLines& reply) override;

    SignonCodes codes_;
    std::optional<std::string> division_;
    std::ostream& messages_;
    rpc::TRPCKavro* component_ = nullptr;
    std::optional<signon::SignonFlow> flow_;
    bool asked_ = false;
    bool signedOn_ = false;
};

struct CallRequest {
    std::string host;
    int port = 0;
    std::string procedure;
    std::vector<std::string> literals;
    int timeLimit = 30;
    bool debug = false;
    std::string version = "0";
};

// Signs on, sets the context, runs the call and prints its reply lines; says
// goodbye. Returns the exit status: 0 done, 1 the sign-on or the call failed,
// 2 the codes file was refused (nothing was sent).
int RunSignedOn(const CallRequest& call, const SignOnOptions& options);
