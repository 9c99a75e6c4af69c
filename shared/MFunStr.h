// Caret pieces and character translation, as the M server does them.
//
// Texts are 8-bit strings (one byte a character); piece numbers count from 1.
#pragma once

#include <string>
#include <string_view>

// Piece `number` of `text`, pieces separated by `delimiter`. Piece 1 is everything
// before the first delimiter; a number beyond the last piece, or below 1, gives "".
// A delimiter that is empty or occurs nowhere leaves one piece: the whole text.
std::string Piece(std::string_view text, std::string_view delimiter, int number);

// Each character of `text` found in `fromChars` (at its first occurrence, position p)
// becomes toChars[p], or is dropped when `toChars` is shorter than p; any other
// character is kept.
std::string Translate(std::string_view text, std::string_view fromChars, std::string_view toChars);
