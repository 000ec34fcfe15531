#include "support/screen_text.hpp"

#include <cstdio>

#include "console/cp437.hpp"

namespace kalvor::test {

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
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
    std::snprintf(pair, sizeof pair, "%X%X", a.Foreground(), a.Background());
    if (column > first) out.push_back(' ');
    out += pair;
  }
  return out;
}

}  // namespace kalvor::test
