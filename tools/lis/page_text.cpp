#include "page_text.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "base/utf8.hpp"

namespace lis {
namespace {

struct AsciiSpelling {
  char32_t CodePoint;
  const char* Ascii;
};

// The Italian way of typing an accent on a keyboard without it ("perche'", "piu'"), and the
// usual ASCII forms of the signs that notes on coils use.
constexpr std::array kAsciiSpellings = {
    AsciiSpelling{U'\u00A0', " "},    AsciiSpelling{U'\u00AB', "<<"},   AsciiSpelling{U'\u00B0', "o"},
    AsciiSpelling{U'\u00B1', "+/-"},  AsciiSpelling{U'\u00B2', "^2"},   AsciiSpelling{U'\u00B3', "^3"},
    AsciiSpelling{U'\u00B5', "u"},    AsciiSpelling{U'\u00B7', "*"},    AsciiSpelling{U'\u00B9', "^1"},
    AsciiSpelling{U'\u00BB', ">>"},   AsciiSpelling{U'\u00BC', "1/4"},  AsciiSpelling{U'\u00BD', "1/2"},
    AsciiSpelling{U'\u00BE', "3/4"},  AsciiSpelling{U'\u00C0', "A'"},   AsciiSpelling{U'\u00C1', "A'"},
    AsciiSpelling{U'\u00C2', "A"},    AsciiSpelling{U'\u00C4', "A"},    AsciiSpelling{U'\u00C7', "C"},
    AsciiSpelling{U'\u00C8', "E'"},   AsciiSpelling{U'\u00C9', "E'"},   AsciiSpelling{U'\u00CA', "E"},
    AsciiSpelling{U'\u00CC', "I'"},   AsciiSpelling{U'\u00CD', "I'"},   AsciiSpelling{U'\u00D1', "N"},
    AsciiSpelling{U'\u00D2', "O'"},   AsciiSpelling{U'\u00D3', "O'"},   AsciiSpelling{U'\u00D6', "O"},
    AsciiSpelling{U'\u00D7', "x"},    AsciiSpelling{U'\u00D9', "U'"},   AsciiSpelling{U'\u00DA', "U'"},
    AsciiSpelling{U'\u00DC', "U"},    AsciiSpelling{U'\u00DF', "ss"},   AsciiSpelling{U'\u00E0', "a'"},
    AsciiSpelling{U'\u00E1', "a'"},   AsciiSpelling{U'\u00E2', "a"},    AsciiSpelling{U'\u00E4', "a"},
    AsciiSpelling{U'\u00E7', "c"},    AsciiSpelling{U'\u00E8', "e'"},   AsciiSpelling{U'\u00E9', "e'"},
    AsciiSpelling{U'\u00EA', "e"},    AsciiSpelling{U'\u00EB', "e"},    AsciiSpelling{U'\u00EC', "i'"},
    AsciiSpelling{U'\u00ED', "i'"},   AsciiSpelling{U'\u00EE', "i"},    AsciiSpelling{U'\u00EF', "i"},
    AsciiSpelling{U'\u00F1', "n"},    AsciiSpelling{U'\u00F2', "o'"},   AsciiSpelling{U'\u00F3', "o'"},
    AsciiSpelling{U'\u00F4', "o"},    AsciiSpelling{U'\u00F6', "o"},    AsciiSpelling{U'\u00F7', "/"},
    AsciiSpelling{U'\u00F9', "u'"},   AsciiSpelling{U'\u00FA', "u'"},   AsciiSpelling{U'\u00FB', "u"},
    AsciiSpelling{U'\u00FC', "u"},    AsciiSpelling{U'\u03A9', "ohm"},  AsciiSpelling{U'\u03BC', "u"},
    AsciiSpelling{U'\u03C0', "pi"},   AsciiSpelling{U'\u2013', "-"},    AsciiSpelling{U'\u2014', "--"},
    AsciiSpelling{U'\u2018', "'"},    AsciiSpelling{U'\u2019', "'"},    AsciiSpelling{U'\u201C', "\""},
    AsciiSpelling{U'\u201D', "\""},   AsciiSpelling{U'\u2022', "*"},
    AsciiSpelling{U'\u2026', "..."},  AsciiSpelling{U'\u2070', "^0"},   AsciiSpelling{U'\u2074', "^4"},
    AsciiSpelling{U'\u2076', "^6"},   AsciiSpelling{U'\u2126', "ohm"},  AsciiSpelling{U'\u2190', "<-"},
    AsciiSpelling{U'\u2191', "^"},    AsciiSpelling{U'\u2192', "->"},   AsciiSpelling{U'\u2193', "v"},
    AsciiSpelling{U'\u2212', "-"},    AsciiSpelling{U'\u2219', "*"},    AsciiSpelling{U'\u221A', "sqrt"},
    AsciiSpelling{U'\u2248', "~"},    AsciiSpelling{U'\u2260', "!="},   AsciiSpelling{U'\u2264', "<="},
    AsciiSpelling{U'\u2265', ">="},   AsciiSpelling{U'\u2500', "-"},    AsciiSpelling{U'\u2502', "|"},
};

static_assert(std::is_sorted(kAsciiSpellings.begin(), kAsciiSpellings.end(),
                             [](const AsciiSpelling& a, const AsciiSpelling& b) { return a.CodePoint < b.CodePoint; }));

constexpr char32_t kReplacement = U'\uFFFD';

// Decodes one UTF-8 sequence at `text[i]`, advancing `i`; a malformed or overlong sequence,
// a surrogate or a value past U+10FFFF gives the replacement character for its first byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(length);
  return value;
}

// The cells one line takes, one string per column, so that cutting at a width never splits
// a character and never counts the bytes of one as several columns.
std::vector<std::string> Cells(std::string_view line, bool utf8) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    const char32_t cp = DecodeUtf8(line, i);
    if (cp == U'\t') {
      do cells.emplace_back(" ");
      while (cells.size() % 8 != 0);
    } else if (cp < 0x20 || cp == 0x7F) {
      // Shown as ^X, like other pagers, so that a stray control byte cannot steer the terminal.
      cells.emplace_back("^");
      cells.emplace_back(1, static_cast<char>(cp == 0x7F ? '?' : cp + '@'));
    } else if (cp < 0x7F) {
      cells.emplace_back(1, static_cast<char>(cp));
    } else if (cp < 0xA0) {
      cells.emplace_back("?");  // C1 controls would steer the terminal too
    } else if (utf8) {
      std::string glyph;
      kalvor::AppendUtf8(glyph, cp);
      cells.push_back(std::move(glyph));
    } else {
      const auto found = std::lower_bound(kAsciiSpellings.begin(), kAsciiSpellings.end(), cp,
                                          [](const AsciiSpelling& s, char32_t c) { return s.CodePoint < c; });
      const char* ascii = (found != kAsciiSpellings.end() && found->CodePoint == cp) ? found->Ascii : "?";
      for (const char* p = ascii; *p != '\0'; ++p) cells.emplace_back(1, *p);
    }
  }
  return cells;
}

template <typename Visit>
void ForEachLine(std::string_view file, Visit visit) {
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = file.size();
    std::string_view line = file.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line, number++);
    start = end + 1;
  }
}

}  // namespace

std::string RenderLine(std::string_view line, bool utf8) {
  std::string out;
  for (const std::string& cell : Cells(line, utf8)) out += cell;
  return out;
}

std::vector<ScreenLine> LayOut(std::string_view file, int width, bool utf8) {
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 1));
  std::vector<ScreenLine> screen;
  ForEachLine(file, [&](std::string_view line, std::size_t number) {
    const std::vector<std::string> cells = Cells(line, utf8);
    std::size_t first = 0;
    do {
      ScreenLine piece{{}, number};
      for (std::size_t k = first; k < cells.size() && k < first + columns; ++k) piece.Text += cells[k];
      screen.push_back(std::move(piece));
      first += columns;
    } while (first < cells.size());
  });
  return screen;
}

bool LocaleIsUtf8() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return true;
  // A UTF-8 locale that is asked for but not installed still means a UTF-8 terminal.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace lis
