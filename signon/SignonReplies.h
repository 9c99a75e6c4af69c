// What the sign-on windows read in the server's replies, as plain rules the
// windows call. Reply lines are numbered from 0; every test on a line compares
// the whole line. A line that a rule needs and the reply lacks throws
// platform::EListError; a count that is not a decimal whole number throws
// platform::EConvertError. Neither is ever taken for an absent value.
#pragma once

#include <optional>
#include <string>
#include <vector>

using ReplyLines = std::vector<std::string>;

// Line `index` of the reply; throws platform::EListError when it is absent.
const std::string& ReplyLine(const ReplyLines& reply, int index);

// "QLN SIGNON SETUP": false only when the reply has a line 5 that is exactly "1"
// (the server asks for no codes).
bool CodesAsked(const ReplyLines& setup);

// "QLN AV CODE", tested in this order: line 1 "1" refused, line 2 "1" the verify
// code must change now, line 0 "0" not accepted; anything else signs the user on.
enum class SignonVerdict { Refused, ChangeVerifyCode, NotAccepted, SignedOn };
SignonVerdict ReadSignonVerdict(const ReplyLines& reply);

// The sign-on message of an accepted "QLN AV CODE": nothing when line 5 is "0";
// otherwise lines 6 to 5 + N, N read from line 5 (a negative N gives no lines).
std::optional<ReplyLines> SignonMessage(const ReplyLines& reply);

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
