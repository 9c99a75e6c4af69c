#include "SignOnCall.h"

#include "platform/convert.h"
#include "rpc/Trpck.h"
#include "shared/Hash.h"
#include "shared/ReplyLines.h"
#include "signon/SignonReplies.h"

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
    if (codesFile.empty() && (context || division)) return "--context and --division need --access-code-file";
    return {};
}

void FillParams(TParams& params, const std::vector<std::string>& literals,
                const std::vector<std::pair<std::string, std::string>>& list) {
    int index = 0;
    for (const std::string& literal : literals) {
        TParamRecord& p = params.Item(index++);
        p.SetKind(pkLiteral);
        p.SetValue(literal);
    }
    if (list.empty()) return;
    TParamRecord& p = params.Item(index);
    p.SetKind(pkList);
    for (const auto& [subscript, value] : list) p.Mult().SetValue(subscript, value);
}

// ---- The sign-on step -----------------------------------------------------------

CodeFileSignon::CodeFileSignon(SignonCodes codes, std::optional<std::string> division, std::ostream& messages)
    : codes_(std::move(codes)), division_(std::move(division)), messages_(messages) {}

CodeFileSignon::~CodeFileSignon() {
    Wipe(codes_.access);
    Wipe(codes_.verify);
}

std::string CodeFileSignon::Line(std::size_t index) const {
    const auto& results = component_->Results();
    return index < results.size() ? results[index] : std::string();
}

bool CodeFileSignon::RunSignOn() {
    component_->SetRemoteProcedure("QLN SIGNON SETUP");
    component_->RunProcedure();
    const bool askCodes = CodesAsked(component_->Results());
    signedOn_ = !askCodes;
    return askCodes;
}

int CodeFileSignon::ShowModal() {
    std::string plain = codes_.access + ";" + codes_.verify;
    TParamRecord& codes = component_->Param(0);
    codes.SetKind(pkLiteral);
    codes.SetValue(Scramble(plain));
    Wipe(plain);
    Wipe(codes_.access);
    Wipe(codes_.verify);
    component_->SetRemoteProcedure("QLN AV CODE");
    component_->RunProcedure();

    // The sign-on window's own rule, so both read a reply alike: one that cannot
    // be read fails the connect with the same error.
    const SignonReply reply = ReadSignonReply(component_->Results());
    switch (reply.verdict) {
    case SignonVerdict::Refused:
        messages_ << "Sign-on refused: " << reply.text << "\n";
        return 0;
    case SignonVerdict::ChangeVerifyCode:
        messages_ << "The verify code must be changed: sign on in the sign-on window to change it.\n";
        return 0;
    case SignonVerdict::NotAccepted:
        messages_ << "Sign-on not accepted: " << reply.text << "\n";
        return 0;
    case SignonVerdict::SignedOn:
        break;
    }
    signedOn_ = true;
    if (reply.message)
        for (const std::string& line : *reply.message) messages_ << line << "\n";
    return 1;
}

bool CodeFileSignon::CheckDivision(const std::string& text, TRPCKavro* component) {
    component_ = component;
    if (!text.empty()) {
        component->Param(0).SetKind(pkLiteral);
        component->Param(0).SetValue(text);
    }
    component->SetRemoteProcedure("QLN DIVISION GET");
    component->RunProcedure();
    const int count = platform::StrToInt(Line(0));  // a reply that is no number fails the sign-on
    if (count == 0) return true;
    if (!signedOn_) return false;  // the sign-on has already failed; no division to choose

    std::vector<DivisionEntry> divisions = DivisionEntries(component->Results(), count);
    for (const DivisionEntry& d : divisions) {
        if (division_ && d.code == *division_) {
            component->Param(0).SetKind(pkLiteral);
            component->Param(0).SetValue(d.code);
            component->SetRemoteProcedure("QLN DIVISION SET");
            component->RunProcedure();
            return true;
        }
    }
    std::sort(divisions.begin(), divisions.end(),
              [](const DivisionEntry& a, const DivisionEntry& b) { return a.text < b.text; });
    messages_ << (division_ ? "The user has no division \"" + *division_ + "\"" : std::string("The user has divisions"))
              << "; name one with --division CODE:\n";
    for (const DivisionEntry& d : divisions) messages_ << "  " << d.text << "\n";
    return false;
}

// ---- The signed-on call ------------------------------------------------------------

int RunSignedOn(const CallRequest& call, const SignOnOptions& options) {
    // Read and checked before anything is sent.
    SignonCodes codes;
    try {
        codes = ReadAccessCodeFile(options.codesFile);
    } catch (const std::exception& e) {
        std::cerr << "kavro-call: " << e.what() << "\n";
        return 2;
    }

    CodeFileSignon signon(std::move(codes), options.division, std::cerr);
    SetSignonInterface(&signon);
    struct Uninstall {
        ~Uninstall() { SetSignonInterface(nullptr); }
    } uninstall;
    try {
        TRPCKavro component;
        component.SetServer(call.host);
        component.SetListenerPort(call.port);
        component.SetDebugMode(call.debug);
        component.SetCallTimeLimit(call.timeLimit);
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
