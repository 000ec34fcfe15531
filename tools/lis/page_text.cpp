#include "page_text.hpp"

#include <algorithm>

#include "base/ascii_spelling.hpp"
#include "base/utf8.hpp"

namespace lis {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// The cells one line takes, one string per column, so that cutting at a width never splits
// a character and never counts the bytes of one as several columns.
std::vector<std::string> Cells(std::string_view line, bool utf8) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    const kalvor::Utf8Char c = kalvor::DecodeUtf8(line.substr(i));
    i += c.Length;
    // A byte that is no UTF-8 is shown as the replacement character.
    const char32_t cp = c.Type == kalvor::Utf8Char::Kind::kCharacter ? c.CodePoint : kReplacement;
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
      const kalvor::ascii::Spelling* spelling = kalvor::ascii::Find(cp);
      for (const char letter : spelling ? spelling->Text : std::string_view("?")) cells.emplace_back(1, letter);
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

}  // namespace lis
