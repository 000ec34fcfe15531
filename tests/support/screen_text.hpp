// Reading the model screen back as a person sees it: rows as UTF-8 text, colours as maps.
#pragma once

#include <string>
#include <string_view>

#include "base/screen.hpp"

namespace kalvor::test {

// The glyphs of row `row` (columns `first` to `last`) as UTF-8.
std::string RowText(const Screen& screen, int row, int first = 1, int last = kScreenColumns);

// The whole screen, 25 lines of glyphs.
std::string ScreenText(const Screen& screen);

// The colours of a row, one "fb" pair of hex digits per cell (foreground, background),
// separated by blanks: "17 17 03 ...".
std::string RowColours(const Screen& screen, int row, int first = 1, int last = kScreenColumns);

// A text with every blank shown as ␣, so that a failure shows where each blank stands.
std::string ShowBlanks(std::string_view text);

// UTF-8 of one code point.
std::string Utf8(char32_t codePoint);

}  // namespace kalvor::test
