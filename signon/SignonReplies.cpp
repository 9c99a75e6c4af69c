/*
 * Turns the server's sign-on replies, held as lists of lines, into a verdict, a message or
 * division entries, and leaves acting on them to the caller. Missing lines are reported in two
 * ways: ReplyLine throws EListError, while NeededLine, used by ReadSignonReply, raises the net
 * error for a sign-on that was not completed. No state is kept between calls, so they can come in
 * any order.
 */
#include "signon/SignonReplies.h"

#include "platform/convert.h"
#include "platform/exception.h"
#include "rpc/Rpckerr.h"
#include "shared/MFunStr.h"

namespace signon {

const std::string& ReplyLine(const ReplyLines& reply, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= reply.size()) throw platform::EListError(index);
    return reply[static_cast<std::size_t>(index)];
}

// A reply of five lines or fewer still asks for codes.
bool CodesAsked(const ReplyLines& setup) { return !(setup.size() >= 6 && setup[5] == "1"); }

namespace {

[[noreturn]] void Unreadable(const std::string& why) {
    rpc::RaiseNetError("QLN AV CODE: the server's reply could not be read (" + why + ")", rpc::kErrSignonIncomplete);
}

const std::string& NeededLine(const ReplyLines& reply, std::size_t index) {
    if (index >= reply.size())
        Unreadable("it has " + std::to_string(reply.size()) + " lines; line " + std::to_string(index) +
                   " is needed");
    return reply[index];
}

}  // namespace

SignonReply ReadSignonReply(const ReplyLines& reply) {
    SignonReply read;
    if (NeededLine(reply, 1) == "1") read.verdict = SignonVerdict::Refused;
    else if (NeededLine(reply, 2) == "1") return {SignonVerdict::ChangeVerifyCode, {}, std::nullopt};
    else if (NeededLine(reply, 0) == "0") read.verdict = SignonVerdict::NotAccepted;
    else read.verdict = SignonVerdict::SignedOn;
    if (read.verdict != SignonVerdict::SignedOn) {
        read.text = NeededLine(reply, 3);
        return read;
    }

    const std::string& countLine = NeededLine(reply, 5);
    if (countLine == "0") return read;
    const std::optional<int> count = platform::TryStrToInt(countLine);
    if (!count) Unreadable("line 5, the count of message lines, is not a whole number");
    // Counted against what is there, so no count can run past the reply.
    const std::size_t held = reply.size() - 6;
    if (*count > 0 && static_cast<std::size_t>(*count) > held)
        Unreadable("line 5 counts " + std::to_string(*count) + " message lines, and the reply holds " +
                   std::to_string(held));
    read.message.emplace();
    if (*count > 0) read.message->assign(reply.begin() + 6, reply.begin() + 6 + *count);
    return read;
}

std::vector<DivisionEntry> DivisionEntries(const ReplyLines& reply, int count) {
    std::vector<DivisionEntry> entries;
    for (int i = 1; i <= count; ++i) {
        const std::string& line = ReplyLine(reply, i);
        std::string code = Piece(line, "^", 3);
        // Braced initialisers run left to right, so the text has copied `code` before the second
        // one moves it away.
        entries.push_back({Piece(line, "^", 2) + " (" + code + ")", std::move(code)});
    }
    return entries;
}

}  // namespace signon
