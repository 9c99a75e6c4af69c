// What the stand-in server knows and how it behaves: its sign-on texts, its
// users, divisions and upload rights, and the faults it is told to make.
//
// Read from a small INI-like text (server/README.md describes it); a scenario
// that cannot be read is refused with the line it stopped at.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Verify codes have at most this many characters.
inline constexpr int kLongestVerifyCode = 20;

struct Division {
    std::string name;
    std::string code;
};

struct User {
    std::string name;    // shown in the log and the upload record
    std::string access;  // codes are compared without regard to letter case
    std::string verify;
    bool mustChange = false;  // the verify code must be changed at sign-on
    bool refused = false;     // sign-on refused outright
    std::string refusedText = "Your sign-on has been refused.";
    bool mayUpload = false;
    std::vector<Division> divisions;
};

enum class FaultKind {
    Delay,         // wait before replying
    Close,         // close the connection without replying
    Partial,       // send part of the reply, then close
    Error,         // answer with an error reply
    FirstSegment,  // put a text in the reply's first segment
    Reply,         // send other reply data than the call's own answer
};

struct Fault {
    FaultKind kind = FaultKind::Delay;
    int delayMs = 0;
    std::string text;  // Error, FirstSegment: the text; Reply: the data, line breaks "\r\n"
};

// Applies to one call number of a session (counting its requests from 1), or to
// every call of one procedure.
struct FaultRule {
    int callNumber = 0;     // 0: any
    std::string procedure;  // empty: any
    // With a procedure: only its n-th call in the session (from 1); 0: every call.
    // Tests aim at one batch of an upload without counting the sign-on's calls.
    int procedureCall = 0;
    Fault fault;
};

enum class CallBack {
    Normal,
    Never,     // answer the handshake, then never connect back
    Impostor,  // connect back first from 127.0.0.2, then as usual
};

struct Scenario {
    // Sign-on set-up lines 0 to 3.
    std::string serverName = "TOLVANE";
    std::string volume = "TLV";
    std::string uci = "TLV";
    std::string portText;  // empty: the port the server listens on
    int timeoutSeconds = 180;  // the server's time-out; idle sessions end after it
    bool askCodes = true;
    std::string autoUser;  // signed on without codes when askCodes is off
    std::vector<std::string> options{"KRT GUI UPLOAD"};  // contexts that exist
    std::string verifyRules =
        "Enter 8 to 20 characters, with at least one letter and one digit or punctuation mark.";
    int minVerifyLength = 8;
    std::vector<std::string> intro;
    std::vector<std::string> message;  // sign-on message lines
    std::vector<User> users;

    std::string handshakeReply = "accept";
    CallBack callBack = CallBack::Normal;
    std::vector<FaultRule> faults;

    static Scenario Parse(std::string_view text);
    static Scenario Load(const std::filesystem::path& file);
};

}  // namespace standin
