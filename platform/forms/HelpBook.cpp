/*
 * Finds a help file and turns its bytes into topics. The setting is cut to a bare file name, which
 * is matched against the entries of each folder in turn; the file is then read whole and parsed
 * line by line. Finding no file is an ordinary empty result, while unusable content throws
 * HelpBookError, with a line number where a single line is to blame.
 */
#include "platform/forms/HelpBook.h"

#include "platform/textcase.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace forms {
namespace {

constexpr std::string_view kTopicMark = "@topic";

// Taking off \r too lets files with Windows line ends read like those with bare \n.
std::string_view TrimRight(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

std::string_view TrimLeft(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

[[noreturn]] void Damaged(int lineNumber, const std::string& what) {
    throw HelpBookError("line " + std::to_string(lineNumber) + ": " + what);
}

// "@topic N Title" -> its number and title.
HelpTopic TopicLine(std::string_view line, int lineNumber) {
    std::string_view rest = TrimLeft(line.substr(kTopicMark.size()));
    int number = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // from_chars reports missing digits and overflow through ec but accepts a minus sign, hence
    // the test for 0 and below. In "@topic 12 Signing on" it stops after 12, and the trimmed rest
    // is the title.
    if (ec != std::errc() || end == rest.data() || number <= 0)
        Damaged(lineNumber, "a topic line needs a whole number above 0");
    rest = TrimLeft(rest.substr(static_cast<std::size_t>(end - rest.data())));
    if (rest.empty()) Damaged(lineNumber, "topic " + std::to_string(number) + " has no title");
    return {number, std::string(rest), {}};
}

}  // namespace

std::vector<HelpTopic> ParseHelpBook(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) throw HelpBookError("it holds a zero byte: it is not a text file");
    std::vector<HelpTopic> topics;
    std::set<int> numbers;
    bool paragraphOpen = false;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t stop = bytes.find('\n', start);
        if (stop == std::string_view::npos) stop = bytes.size();
        const std::string_view line = TrimRight(bytes.substr(start, stop - start));
        start = stop + 1;
        ++lineNumber;
        // Skipped before the paragraph state is touched, so a note between two lines of text does
        // not split their paragraph. Only a # in the first column counts, since the line is
        // trimmed on the right alone.
        if (line.starts_with('#')) continue;
        if (line.starts_with(kTopicMark) && (line.size() == kTopicMark.size() || line[kTopicMark.size()] == ' ' ||
                                             line[kTopicMark.size()] == '\t')) {
            HelpTopic topic = TopicLine(line, lineNumber);
            if (!numbers.insert(topic.context).second)
                Damaged(lineNumber, "topic " + std::to_string(topic.context) + " comes twice");
            topics.push_back(std::move(topic));
            paragraphOpen = false;
            continue;
        }
        const std::string_view text = TrimLeft(line);
        if (text.empty()) {
            paragraphOpen = false;
            continue;
        }
        if (topics.empty()) Damaged(lineNumber, "text before the first topic line");
        std::string& body = topics.back().text;
        // Lines "a", "b", blank, "c" give "a b\n\nc". The break is written only once more text
        // comes, so blank lines at either end of a topic leave no trace.
        if (paragraphOpen) body += ' ';
        else if (!body.empty()) body += "\n\n";
        body += text;
        paragraphOpen = true;
    }
    if (topics.empty()) throw HelpBookError("it holds no topic");
    return topics;
}

std::string HelpFileName(std::string_view setting, std::string_view fallback) {
    const std::size_t cut = setting.find_last_of("\\/:");
    std::string_view name = cut == std::string_view::npos ? setting : setting.substr(cut + 1);
    name = TrimRight(TrimLeft(name));
    // "docs/" leaves nothing after the last separator and "docs/.." leaves "..": both name
    // folders, so the fallback is taken.
    if (name.empty() || name == "." || name == "..") return std::string(fallback);
    return std::string(name);
}

std::vector<std::filesystem::path> HelpFolders(const std::filesystem::path& programFolder) {
    return {programFolder, (programFolder / ".." / "share" / "tolvane").lexically_normal()};
}

std::optional<std::filesystem::path> FindHelpFile(const std::vector<std::filesystem::path>& folders,
                                                  const std::string& name) {
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened sets ec, which ends this loop at once, and the next
        // folder is tried.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!platform::SameText(it->path().filename().string(), name)) continue;
            if (it->is_regular_file(ec)) return it->path();
        }
    }
    return std::nullopt;
}

std::vector<HelpTopic> ReadHelpBook(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw HelpBookError("it cannot be opened");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw HelpBookError("it cannot be read");
    // An empty file arrives as an empty string and is refused for holding no topic.
    return ParseHelpBook(bytes.str());
}

}  // namespace forms
