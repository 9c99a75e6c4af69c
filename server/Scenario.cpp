/*
 * Turns scenario text into a Scenario, line by line, and throws ScenarioError at the first line it
 * cannot accept. A header line picks the current section, and each later setting goes to that
 * section's handler, which writes into one Scenario that starts from its defaults. Checks that
 * span several settings wait until the whole text is read, since settings may come in either
 * order. Loading from a file only reads the bytes and hands them to the same parser.
 */
#include "server/Scenario.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace standin {
namespace {

// Carriage returns count as blanks, so text with Windows line ends parses like any other.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// Changes only A to Z, whatever the locale; other bytes stay as they are. The length never
// changes, so an offset found in the lowered text also fits the original.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Ten minutes: the longest call time limit the client uses.
constexpr int kLongestDelayMs = 600000;

// Good for one Run only: line count, section and scenario build up in the members and are never
// reset.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Scenario Run() {
        std::size_t pos = 0;
        // With <=, the empty piece after a final newline is visited too: for "a\n" pos goes 0, 2,
        // 3. That piece is skipped as a blank line, and empty text yields a scenario of defaults.
        while (pos <= text_.size()) {
            std::size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos) end = text_.size();
            ++line_;
            Line(text_.substr(pos, end - pos));
            pos = end + 1;
        }
        // A user's codes may stand anywhere in its section, so they can be checked only now; the
        // error points at the section header.
        for (std::size_t i = 0; i < s_.users.size(); ++i) {
            const User& u = s_.users[i];
            if (u.access.empty() || u.verify.empty())
                FailAt(userLines_[i], "user \"" + u.name + "\" needs an access and a verify code");
        }
        if (!s_.askCodes && s_.autoUser.empty()) FailAt(askCodesLine_, "ask_codes = no needs an auto_user");
        if (!s_.autoUser.empty() &&
            std::none_of(s_.users.begin(), s_.users.end(), [&](const User& u) { return u.name == s_.autoUser; }))
            FailAt(autoUserLine_, "auto_user \"" + s_.autoUser + "\" is none of the scenario's users");
        return s_;
    }

private:
    // Being noreturn matters: YesNo ends in a Fail instead of a return, and the Sec::None case in
    // Line relies on it not to fall into the next one.
    [[noreturn]] void FailAt(int line, const std::string& what) const {
        throw ScenarioError("scenario line " + std::to_string(line) + ": " + what);
    }
    [[noreturn]] void Fail(const std::string& what) const { FailAt(line_, what); }

    // Reply texts travel inside a reply that ends at byte 4; keep control bytes out.
    std::string Text(std::string_view v) const {
        // Unsigned, because a plain char may be signed, and bytes from 128 up, as in UTF-8 text,
        // would then compare as below 32.
        for (unsigned char c : v)
            if (c < 32 && c != '\t') Fail("control characters are not allowed in texts");
        return std::string(v);
    }

    // A whole number from `min` to `max`; `what` names the setting and its unit.
    int Number(const std::string& v, int min, int max, const std::string& what) const {
        int n = 0;
        // from_chars skips no blanks, takes no plus sign and stops at the first character that
        // does not fit, so "12x" converts but leaves p short of the end. An empty value gives an
        // error code.
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        const bool whole = ec == std::errc() && p == v.data() + v.size();
        // A number too big for int is reported as out of range like any other: for the port, both
        // 70000 and 99999999999 get "from 1 to 65535". Text such as "12x" falls through to the
        // next check.
        if (ec == std::errc::result_out_of_range || (whole && (n < min || n > max)))
            Fail(what + " is " +
                 (max == std::numeric_limits<int>::max()
                      ? "at least " + std::to_string(min)
                      : "from " + std::to_string(min) + " to " + std::to_string(max)) +
                 ", not " + v);
        if (ec != std::errc() || p != v.data() + v.size()) Fail("\"" + v + "\" is not a whole number");
        return n;
    }

    bool YesNo(const std::string& v) const {
        std::string l = Lower(v);
        if (l == "yes" || l == "true" || l == "1") return true;
        if (l == "no" || l == "false" || l == "0") return false;
        Fail("\"" + v + "\" is neither yes nor no");
    }

    void Line(std::string_view raw) {
        std::string line = Trim(raw);
        // Comments are known only by the line's first character; a # or ; further on belongs to
        // the value.
        if (line.empty() || line[0] == '#' || line[0] == ';') return;
        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has at least two characters when the brackets
            // are cut off.
            if (line.back() != ']') Fail("a section name ends with ]");
            Section(Trim(std::string_view(line).substr(1, line.size() - 2)));
            return;
        }
        // The first = splits the line, so a value may itself contain more of them.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) Fail("expected name = value");
        std::string rawName = Trim(std::string_view(line).substr(0, eq));
        std::string name = Lower(rawName);
        std::string value = Trim(std::string_view(line).substr(eq + 1));
        switch (section_) {
        case Sec::None: Fail("a setting before the first section");
        case Sec::Server: ServerValue(name, value); break;
        case Sec::Intro:
        case Sec::Message:
            if (name != "line") Fail("only line = ... belongs here");
            (section_ == Sec::Intro ? s_.intro : s_.message).push_back(Text(value));
            break;
        case Sec::User: UserValue(name, value); break;
        case Sec::Faults: FaultValue(name, rawName, value); break;
        }
    }

    // Section names ignore letter case, but a user's name keeps its own. Reopening a section
    // carries on with it, except that every [user NAME] header adds a new user, even for a
    // repeated name.
    void Section(const std::string& name) {
        std::string l = Lower(name);
        if (l == "server") section_ = Sec::Server;
        else if (l == "intro") section_ = Sec::Intro;
        else if (l == "message") section_ = Sec::Message;
        else if (l == "faults") section_ = Sec::Faults;
        else if (l.rfind("user ", 0) == 0) {
            section_ = Sec::User;
            User u;
            u.name = Text(Trim(std::string_view(name).substr(5)));
            if (u.name.empty()) Fail("a user needs a name");
            s_.users.push_back(u);
            // Pushed together with the user, so that both vectors share the same index in Run.
            userLines_.push_back(line_);
        } else {
            Fail("unknown section [" + name + "]");
        }
    }

    // A setting given twice keeps the last value.
    void ServerValue(const std::string& name, const std::string& v) {
        if (name == "name") s_.serverName = Text(v);
        else if (name == "volume") s_.volume = Text(v);
        else if (name == "uci") s_.uci = Text(v);
        else if (name == "port") s_.portText = std::to_string(Number(v, 1, 65535, "the port"));
        else if (name == "timeout") s_.timeoutSeconds = Number(v, 1, 86400, "the time-out in seconds");
        else if (name == "ask_codes") {
            s_.askCodes = YesNo(v);
            askCodesLine_ = line_;
        } else if (name == "auto_user") {
            s_.autoUser = Text(v);
            autoUserLine_ = line_;
        } else if (name == "verify_rules") s_.verifyRules = Text(v);
        else if (name == "min_verify_length")
            s_.minVerifyLength = Number(v, 1, kLongestVerifyCode, "the shortest verify code");
        else if (name == "options") {
            // The list replaces the default rather than adding to it. Blank entries are dropped:
            // "A, ,B" gives A and B, and an empty value leaves no options at all.
            s_.options.clear();
            std::stringstream in(v);
            for (std::string o; std::getline(in, o, ',');)
                if (!Trim(o).empty()) s_.options.push_back(Text(Trim(o)));
        } else {
            Fail("unknown server setting \"" + name + "\"");
        }
    }

    void UserValue(const std::string& name, const std::string& v) {
        // There is always a last user here, since section_ becomes User only in the branch of
        // Section that adds one.
        User& u = s_.users.back();
        if (name == "access") u.access = Text(v);
        else if (name == "verify") u.verify = Text(v);
        else if (name == "must_change") u.mustChange = YesNo(v);
        else if (name == "refused") u.refused = YesNo(v);
        else if (name == "refused_text") u.refusedText = Text(v);
        else if (name == "may_upload") u.mayUpload = YesNo(v);
        else if (name == "division") {
            // Split at the first caret: "North^12" gives the name North and the code 12. Each
            // division line adds one, while the other user settings overwrite.
            std::size_t caret = v.find('^');
            if (caret == std::string::npos) Fail("a division reads name^code");
            u.divisions.push_back({Text(Trim(v.substr(0, caret))), Text(Trim(v.substr(caret + 1)))});
        } else {
            Fail("unknown user setting \"" + name + "\"");
        }
    }

    // The handshake and call_back settings hold one value each; everything else appends a rule.
    // procedureCall is not set here, so a procedure rule read from text covers every call of that
    // procedure.
    void FaultValue(const std::string& name, const std::string& rawName, const std::string& v) {
        if (name == "handshake") {
            s_.handshakeReply = Text(v);
            return;
        }
        if (name == "call_back") {
            std::string l = Lower(v);
            if (l == "normal") s_.callBack = CallBack::Normal;
            else if (l == "never") s_.callBack = CallBack::Never;
            else if (l == "impostor") s_.callBack = CallBack::Impostor;
            else Fail("call_back is normal, never or impostor");
            return;
        }
        FaultRule rule;
        if (name.rfind("call ", 0) == 0) {
            rule.callNumber =
                Number(Trim(std::string_view(name).substr(5)), 1, std::numeric_limits<int>::max(), "a call number");
        } else if (name.rfind("procedure ", 0) == 0) {
            // Taken from rawName because name is already lowered; the procedure keeps the letter
            // case it was written in.
            rule.procedure = Trim(std::string_view(rawName).substr(10));
        } else {
            Fail("a fault is \"call N = ...\" or \"procedure NAME = ...\"");
        }
        // "delay 500" splits into the kind "delay" and the argument "500". Without a space the
        // whole value is the kind and the argument is empty, which delay refuses as not a whole
        // number.
        std::size_t sp = v.find(' ');
        std::string kind = Lower(v.substr(0, sp));
        std::string arg = sp == std::string::npos ? std::string() : Trim(std::string_view(v).substr(sp + 1));
        if (kind == "delay") {
            rule.fault.kind = FaultKind::Delay;
            rule.fault.delayMs = Number(arg, 0, kLongestDelayMs, "a delay in milliseconds");
        } else if (kind == "close") {
            rule.fault.kind = FaultKind::Close;
        } else if (kind == "partial") {
            rule.fault.kind = FaultKind::Partial;
        } else if (kind == "error") {
            rule.fault.kind = FaultKind::Error;
            rule.fault.text = Text(arg);
        } else if (kind == "segment") {
            rule.fault.kind = FaultKind::FirstSegment;
            rule.fault.text = Text(arg);
        } else if (kind == "reply") {
            // Each "|" a line break, so short, empty or odd replies can be written.
            rule.fault.kind = FaultKind::Reply;
            // Text must check the argument before the breaks go in, as it refuses carriage returns
            // and newlines. "1|OK" becomes 1, a line break, OK; a bare "reply" gives an empty
            // reply.
            for (char c : Text(arg)) rule.fault.text += c == '|' ? std::string("\r\n") : std::string(1, c);
        } else {
            Fail("a fault is delay MS, close, partial, error TEXT, segment TEXT or reply DATA");
        }
        // Rules keep the order of the text, and several for the same call are all kept.
        s_.faults.push_back(rule);
    }

    enum class Sec { None, Server, Intro, Message, User, Faults };
    std::string_view text_;
    // Raised before each line is handled, so the first line is 1.
    int line_ = 0;
    // Stays 0 until the setting is read. Run uses it only when askCodes is off, which takes such a
    // line.
    int askCodesLine_ = 0;
    int autoUserLine_ = 0;
    std::vector<int> userLines_;
    Sec section_ = Sec::None;
    Scenario s_;
};

}  // namespace

Scenario Scenario::Parse(std::string_view text) { return Parser(text).Run(); }

Scenario Scenario::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScenarioError("cannot read the scenario " + file.string());
    std::stringstream buffer;
    // An empty file sets the buffer's fail state, but str() still returns the empty text, which
    // parses to the defaults.
    buffer << in.rdbuf();
    return Parse(buffer.str());
}

}  // namespace standin
