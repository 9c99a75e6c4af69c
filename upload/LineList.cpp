/*
 * Packs lines end to end into one string and records the string's length after each, so a line is
 * the span between two neighbouring ends.
 */
#include "upload/LineList.h"

#include "shared/LineReader.h"

#include <system_error>

namespace upload {

LineList::LineList(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    text_.reserve(bytes);
    ends_.reserve(lines.size());
    for (const std::string& line : lines) push_back(line);
}

// Adding "AB", "" and "C" gives the text "ABC" and the ends 2, 2, 3: an empty line repeats the end
// before it and still counts.
void LineList::push_back(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
}

bool LineList::operator==(const std::vector<std::string>& lines) const {
    // Equal counts keep both indexes below in range.
    if (lines.size() != size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if ((*this)[i] != lines[i]) return false;
    return true;
}

LineList ReadLineList(const std::filesystem::path& file) {
    LineReader reader(file);
    LineList lines;
    // The lines are at most the file's bytes; pages reserved and never filled are
    // never touched.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // On failure file_size returns the largest uintmax_t, which reserve must not get; the buffer
    // then grows as lines arrive.
    if (!ec) lines.reserve(static_cast<std::size_t>(size));
    std::string_view line;
    while (reader.Next(line)) lines.push_back(line);
    return lines;
}

}  // namespace upload
