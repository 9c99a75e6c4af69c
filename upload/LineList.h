// The invoice's lines as the start-up check read them, held in one buffer with
// each line's end beside it: a line costs its bytes and one offset, where a
// string of its own would cost half as much again in headers and heap blocks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace upload {

class LineList {
public:
    LineList() = default;
    // A copy of the lines (tests and callers that hold them as strings).
    // Not explicit: a list of strings stands in wherever the lines are asked for.
    LineList(const std::vector<std::string>& lines);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Valid while the list lives and is not changed.
    std::string_view operator[](std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }
    void push_back(std::string_view line);
    // Room for this many bytes of lines, so that the buffer is not moved while it fills.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }

    bool operator==(const LineList& other) const { return ends_ == other.ends_ && text_ == other.text_; }
    bool operator==(const std::vector<std::string>& lines) const;

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// All lines of a host path, read as LineReader reads them.
LineList ReadLineList(const std::filesystem::path& file);

}  // namespace upload
