#include "signon/SignonReplies.h"

#include "platform/convert.h"
#include "platform/exception.h"
#include "shared/MFunStr.h"

const std::string& ReplyLine(const ReplyLines& reply, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= reply.size()) throw platform::EListError(index);
    return reply[static_cast<std::size_t>(index)];
}

bool CodesAsked(const ReplyLines& setup) { return !(setup.size() >= 6 && setup[5] == "1"); }

SignonVerdict ReadSignonVerdict(const ReplyLines& reply) {
    if (ReplyLine(reply, 1) == "1") return SignonVerdict::Refused;
    if (ReplyLine(reply, 2) == "1") return SignonVerdict::ChangeVerifyCode;
    if (ReplyLine(reply, 0) == "0") return SignonVerdict::NotAccepted;
    return SignonVerdict::SignedOn;
}

std::optional<ReplyLines> SignonMessage(const ReplyLines& reply) {
    const std::string& countLine = ReplyLine(reply, 5);
    if (countLine == "0") return std::nullopt;
    const int count = platform::StrToInt(countLine);
    ReplyLines message;
    for (int i = 6; i <= 5 + count; ++i) message.push_back(ReplyLine(reply, i));
    return message;
}

std::vector<DivisionEntry> DivisionEntries(const ReplyLines& reply, int count) {
    std::vector<DivisionEntry> entries;
    for (int i = 1; i <= count; ++i) {
        const std::string& line = ReplyLine(reply, i);
        std::string code = Piece(line, "^", 3);
        entries.push_back({Piece(line, "^", 2) + " (" + code + ")", std::move(code)});
    }
    return entries;
}
