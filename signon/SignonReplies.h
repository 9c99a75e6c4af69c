// What the sign-on windows read in the server's replies, as plain rules the
// windows and kavro-call call. Reply lines are numbered from 0; every test on a
// line compares the whole line. A line that a rule needs and the reply lacks
// throws platform::EListError; a count that is not a decimal whole number throws
// platform::EConvertError (the codes' reply: see ReadSignonReply). Neither is
// ever taken for an absent value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace signon {

using ReplyLines = std::vector<std::string>;

// Line `index` of the reply; throws platform::EListError when it is absent.
const std::string& ReplyLine(const ReplyLines& reply, int index);

// "QLN SIGNON SETUP": false only when the reply has a line 5 that is exactly "1"
// (the server asks for no codes).
bool CodesAsked(const ReplyLines& setup);

// "QLN AV CODE", tested in this order: line 1 "1" refused, line 2 "1" the verify
// code must change now, line 0 "0" not accepted; anything else signs the user on.
enum class SignonVerdict { Refused, ChangeVerifyCode, NotAccepted, SignedOn };

struct SignonReply {
    SignonVerdict verdict = SignonVerdict::NotAccepted;
    std::string text;  // line 3, for the user when refused or not accepted
    // Signed on: the sign-on message, lines 6 to 5 + N with N read from line 5;
    // nothing when line 5 is "0", no lines when N is negative.
    std::optional<ReplyLines> message;
};

// Reads a "QLN AV CODE" reply as far as its verdict needs, before anything is
// acted on, so a sign-on either goes through or fails once. A reply that lacks
// a line it needs, whose line 5 is no whole number, or that holds fewer message
// lines than line 5 counts cannot be read: EKavroError 20004 (sign-on not
// completed), whose action says so.
SignonReply ReadSignonReply(const ReplyLines& reply);

// One entry of the division list: what the list shows, and the code sent when
// the user picks it. The code is kept beside the text, never read back out of
// it, since a name may itself hold brackets.
struct DivisionEntry {
    std::string text;  // name + " (" + code + ")"
    std::string code;
};

// The entries of a "QLN DIVISION GET" reply: lines 1 to `count`, each with its
// caret pieces 2 (name) and 3 (code).
std::vector<DivisionEntry> DivisionEntries(const ReplyLines& reply, int count);

}  // namespace signon
