/*
 * Cuts a reply into copied lines in one pass, keeping empty lines between breaks.
 */
#include "shared/ReplyLines.h"

std::vector<std::string> SplitReplyLines(std::string_view reply) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t end = reply.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = reply.size();
        lines.emplace_back(reply.substr(start, end - start));
        // "a\r\n\nb" gives "a", "" and "b".
        start = end + (reply.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}
