// A server reply as lines: split at a carriage return, a line feed or the pair.
// A line break at the very end makes no empty last line; an empty reply has no
// lines. Everything that reads reply lines splits them here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitReplyLines(std::string_view reply);
