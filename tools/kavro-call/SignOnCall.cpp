/*
 * Makes one remote call as a signed-on user, with the codes coming from a file where a window
 * would ask for them. RunSignedOn reads the codes, installs a CodeFileSignon as the sign-on
 * interface and only then connects, so that the sign-on step finds it in place. CodeFileSignon
 * hands the work to a SignonFlow and serves as that flow's prompts, supplying the codes once and
 * picking the division. Reply lines go to standard output, and notices and errors to standard
 * error.
 */
#include "SignOnCall.h"

#include "platform/convert.h"
#include "rpc/Trpck.h"
#include "platform/guarded.h"
#include "signon/SignonFlow.h"

#include <algorithm>
#include <iostream>

// ---- Options ----------------------------------------------------------------

bool SignOnOptions::Take(const std::string& option, const std::string& value, std::string& error) {
    if (option == "--access-code-file") {
        codesFile = value;
    } else if (option == "--context") {
        context = value;
    } else if (option == "--division") {
        division = value;
    } else if (option == "--list") {
        // Only the first equals sign splits, so A=B=C gives subscript A with the value B=C, and A=
        // gives an empty value; =B is refused.
        const std::size_t equals = value.find('=');
        // A list ends at its first empty subscript, so one could never be sent.
        if (equals == std::string::npos || equals == 0) {
            error = "--list takes SUBSCRIPT=VALUE with a subscript, not \"" + value + "\"";
            return false;
        }
        list.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    }
    return true;
}

std::string SignOnOptions::Check() const {
    // Context and division are optionals, so naming either with an empty value still counts as
    // giving it.
    if (codesFile.empty() && (context || division)) return "--context and --division need --access-code-file";
    return {};
}

void FillParams(rpc::TParams& params, const std::vector<std::string>& literals,
                const std::vector<std::pair<std::string, std::string>>& list) {
    // After the loop the index is one past the last literal: with two literals the list goes to
    // Item(2). With no list the function returns before touching that item, so no empty parameter
    // is added.
    int index = 0;
    for (const std::string& literal : literals) {
        rpc::TParamRecord& p = params.Item(index++);
        p.SetKind(rpc::pkLiteral);
        p.SetValue(literal);
    }
    if (list.empty()) return;
    rpc::TParamRecord& p = params.Item(index);
    p.SetKind(rpc::pkList);
    for (const auto& [subscript, value] : list) p.Mult().SetValue(subscript, value);
}

// ---- The sign-on step -----------------------------------------------------------

CodeFileSignon::CodeFileSignon(SignonCodes codes, std::optional<std::string> division, std::ostream& messages)
    : codes_(std::move(codes)), division_(std::move(division)), messages_(messages) {}

// Covers codes that were never handed over, as when the set-up finds that none are asked for.
CodeFileSignon::~CodeFileSignon() {
    Wipe(codes_.access);
    Wipe(codes_.verify);
}

signon::SignonFlow& CodeFileSignon::Flow() {
    // The flow is bound to one component and is built anew when another has been set.
    // SetSignonComponent must have been called first, because the pointer is dereferenced here.
    // The cast is made inside the class because SignonPrompts is a private base, which
    // std::optional could not convert to.
    if (!flow_ || &flow_->Component() != component_) flow_.emplace(*component_, static_cast<signon::SignonPrompts&>(*this));
    return *flow_;
}

bool CodeFileSignon::RunSignOn() {
    // True means that codes are still wanted and ShowModal has to follow; when none are asked for,
    // the user already counts as signed on.
    const bool askCodes = Flow().RunSetup().codesAsked;
    signedOn_ = !askCodes;
    return askCodes;
}

int CodeFileSignon::ShowModal() {
    signedOn_ = Flow().AskAndTry();
    return signedOn_ ? 1 : 0;
}

bool CodeFileSignon::CheckDivision(const std::string& text, rpc::TRPCKavro* component) {
    return signon::CheckDivisionWith(text, *component, *this);
}

std::optional<signon::TypedCodes> CodeFileSignon::AskCodes() {
    // The file gives one try.
    if (asked_) return std::nullopt;
    asked_ = true;
    // Copied before the members are wiped; from here on the receiver holds the codes. A second
    // request gets nothing, since the same codes would only be offered again.
    signon::TypedCodes typed{codes_.access, codes_.verify};
    Wipe(codes_.access);
    Wipe(codes_.verify);
    return typed;
}

void CodeFileSignon::ShowNotice(signon::SignonNotice notice, const std::string& text) {
    switch (notice) {
    case signon::SignonNotice::Refused: messages_ << "Sign-on refused: " << text << "\n"; break;
    case signon::SignonNotice::NotAccepted: messages_ << "Sign-on not accepted: " << text << "\n"; break;
    case signon::SignonNotice::MustChangeVerifyCode:
        messages_ << "The verify code must be changed: sign on in the sign-on window to change it.\n";
        break;
    }
}

void CodeFileSignon::ShowSignonMessage(const signon::ReplyLines& lines) {
    for (const std::string& line : lines) messages_ << line << "\n";
}

void CodeFileSignon::ReportError(std::exception_ptr error) { messages_ << platform::ExceptionText(error) << "\n"; }

std::optional<std::string> CodeFileSignon::ChooseDivision(int count, const signon::ReplyLines& reply) {
    if (!signedOn_) return std::nullopt;  // the sign-on has already failed; no division to choose
    const std::vector<signon::DivisionEntry> divisions = signon::SortedDivisionEntries(reply, count);
    for (const signon::DivisionEntry& d : divisions)
        if (division_ && d.code == *division_) return d.code;
    // Reached both when no division was named and when the named one is not in the reply; the
    // codes must match exactly. The list is printed so that the user can name one on the next run.
    messages_ << (division_ ? "The user has no division \"" + *division_ + "\"" : std::string("The user has divisions"))
              << "; name one with --division CODE:\n";
    for (const signon::DivisionEntry& d : divisions) messages_ << "  " << d.text << "\n";
    return std::nullopt;
}

// ---- The signed-on call ------------------------------------------------------------

int RunSignedOn(const CallRequest& call, const SignOnOptions& options) {
    // Read and checked before anything is sent.
    SignonCodes codes;
    // A refused file ends the run with status 2 before any component exists, which keeps it apart
    // from status 1 for a failed sign-on or call.
    try {
        codes = ReadAccessCodeFile(options.codesFile);
    } catch (const std::exception& e) {
        std::cerr << "kavro-call: " << e.what() << "\n";
        return 2;
    }

    CodeFileSignon signon(std::move(codes), options.division, std::cerr);
    rpc::SetSignonInterface(&signon);
    // Declared after the signon object and so destroyed before it: the global pointer is cleared
    // while its target still exists, on every way out. The component, local to the try block, is
    // gone by then.
    struct Uninstall {
        ~Uninstall() { rpc::SetSignonInterface(nullptr); }
    } uninstall;
    try {
        rpc::TRPCKavro component;
        component.SetServer(call.host);
        component.SetListenerPort(call.port);
        component.SetDebugMode(call.debug);
        component.SetCallTimeLimit(call.timeLimit);
        // The sign-on takes place within this call, so the server, port and time limit are set
        // before it, and the context can only be set after it.
        component.SetConnected(true);
        if (options.context && !component.EstablishContext(*options.context)) {
            std::cerr << "kavro-call: the server did not make \"" << *options.context << "\" the context\n";
            return 1;
        }
        component.SetRemoteProcedure(call.procedure);
        component.SetRpcVersion(call.version);
        FillParams(component.Params(), call.literals, options.list);
        component.RunProcedure();
        for (const std::string& line : component.Results()) std::cout << line << "\n";
        component.SetConnected(false);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
