// The program's help: a book of topics in a text file of our own, found in the
// program's folder, whatever folder the help-file setting names.
//
// The file is Windows-1252 text. A line "@topic N Title" starts topic N (a whole
// number above 0); the lines after it, up to the next such line, are its text.
// Lines that start with "#" are notes for whoever edits the file. A blank line
// ends a paragraph.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

struct HelpTopic {
    int context = 0;
    std::string title;
    std::string text;  // paragraphs joined by "\n\n"; each paragraph's lines by " "
};

// A help file that is there but cannot be used, said with its line.
class HelpBookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The topics in the file's order. Throws HelpBookError when a line before the
// first topic is not a note or blank, a topic line lacks its number or title,
// a number comes twice, the file holds no topic or holds a zero byte.
std::vector<HelpTopic> ParseHelpBook(std::string_view bytes);

// The help file's name as the setting gives it, cut to its last part: a
// setting never leads the program's help out of the program's folder. An empty
// name, or one that is only a folder, gives `fallback`.
std::string HelpFileName(std::string_view setting, std::string_view fallback);

// The folders the program's help is looked for in, in order: the program's own
// folder, then the package's data folder beside it (../share/tolvane).
std::vector<std::filesystem::path> HelpFolders(const std::filesystem::path& programFolder);

// The first file of that name (letter case aside) in those folders.
std::optional<std::filesystem::path> FindHelpFile(const std::vector<std::filesystem::path>& folders,
                                                  const std::string& name);

// The file's topics; throws HelpBookError when it cannot be read or is damaged.
std::vector<HelpTopic> ReadHelpBook(const std::filesystem::path& file);

}  // namespace forms
