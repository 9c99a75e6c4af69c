// Letter case of the workstation's texts. Texts are 8-bit strings in the
// workstation's code page (Windows-1252); wherever the system compares names
// without regard to letter case (settings keys and values, drive file names,
// list subscripts, server names) it compares their folded forms made here, so
// one name never matches by one rule and misses by another.
//
// The Latin letters and the accented letters of the code page fold to their small
// forms; everything else (digits, signs, the multiplication and division signs,
// bytes of other code pages) stands as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The text with every character folded.
std::string FoldCase(std::string_view text);
// The text with every letter in its capital form, as typed into a code field.
// The small sharp s (0xDF) has no capital in the code page and stays as it is.
std::string UpperCase(std::string_view text);

// A hash of FoldCase(text), made without building it: texts equal without regard
// to letter case hash alike, for tables keyed that way.
std::uint64_t HashFolded(std::string_view text);

// True when the two texts are equal without regard to letter case.
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 as the folded texts compare byte by byte (a sort order that keeps
// names differing only in case together).
int CompareText(std::string_view a, std::string_view b);

}  // namespace platform
