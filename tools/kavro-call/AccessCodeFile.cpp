/*
 * Turns the checked text from ReadOwnersFile into two codes in capitals, wiping the text once it
 * is split and the lines once they are used.
 */
#include "AccessCodeFile.h"

#include "AccessCodeFile_internal.h"
#include "platform/forms/Codes.h"
#include "platform/textcase.h"
#include "shared/ReplyLines.h"

#include <stdexcept>
#include <vector>

void Wipe(std::string& text) { forms::WipeCode(text); }

SignonCodes ReadAccessCodeFile(const std::string& path) {
    const std::string named = "the access code file \"" + path + "\"";
    std::string text = ReadOwnersFile(path, named);
    std::vector<std::string> lines = SplitReplyLines(text);
    Wipe(text);
    // Lines past the second are ignored, and the answer is kept because the lines are wiped before
    // a refusal is thrown.
    const bool twoCodes = lines.size() >= 2 && !lines[0].empty() && !lines[1].empty();
    SignonCodes codes;
    if (twoCodes) {
        codes.access = platform::UpperCase(lines[0]);
        codes.verify = platform::UpperCase(lines[1]);
    }
    for (std::string& line : lines) Wipe(line);
    if (!twoCodes)
        throw std::runtime_error(named + " must hold the access code on its first line and the verify code on its second");
    return codes;
}
