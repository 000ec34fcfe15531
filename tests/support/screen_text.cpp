/*
 * Turns model cells into strings that a failing test can print. Text output maps each cell's code
 * page 437 character to Unicode and then to UTF-8, so one column may take several bytes.
 */
#include "support/screen_text.hpp"

#include <cstdio>

#include "base/cp437.hpp"
#include "base/utf8.hpp"

namespace kalvor::test {

std::string Utf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

std::string ShowBlanks(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == ' ') {
      shown += "␣";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string RowText(const Screen& screen, int row, int first, int last) {
  std::string out;
  for (int column = first; column <= last; ++column) out += Utf8(cp437::ToUnicode(screen.At(row, column).Character));
  return out;
}

std::string ScreenText(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) out += RowText(screen, row) + "\n";
  return out;
}

std::string RowColours(const Screen& screen, int row, int first, int last) {
  std::string out;
  for (int column = first; column <= last; ++column) {
    const Attribute a = screen.At(row, column).Colours;
    char pair[4];
    // Two hex digits and the terminator fit in the four bytes; foreground 1 on background 7 gives
    // "17". A blank goes between pairs, not after the last.
    std::snprintf(pair, sizeof pair, "%X%X", a.Foreground(), a.Background());
    if (column > first) out.push_back(' ');
    out += pair;
  }
  return out;
}

}  // namespace kalvor::test
