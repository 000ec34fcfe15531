#include "page_text.hpp"

#include <wchar.h>

#include <algorithm>
#include <utility>

#include "base/ascii_spelling.hpp"
#include "base/utf8.hpp"

namespace lis {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
constexpr std::size_t kTabStop = 8;

// What one character of the file shows as: its bytes to write and the columns they take.
struct Glyph {
  std::string Text;
  std::size_t Columns = 0;
  bool Tab = false;  // expanded to the next tab stop instead
};

// The format characters (Unicode's category Cf), which the terminal does not show but obeys:
// the bidirectional controls would let a file show its text in another order than it has, the
// others hide in a text unseen. The soft hyphen, which terminals show as a hyphen, is left out.
bool IsFormatCharacter(char32_t cp) {
  constexpr struct {
    char32_t First, Last;
  } kRanges[] = {
      {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891},
      {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
      {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const auto& range : kRanges) {
    if (cp >= range.First && cp <= range.Last) return true;
  }
  return false;
}

// A format character as a visible name of its own, such as <U+202E>.
std::string FormatSubstitute(char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t rest = cp; rest != 0 || digits.size() < 4; rest >>= 4) digits.insert(digits.begin(), kHex[rest & 0xF]);
  return "<U+" + digits + ">";
}

Glyph GlyphOf(char32_t cp, bool utf8) {
  if (cp == U'\t') return {{}, 0, true};
  if (IsFormatCharacter(cp)) {
    std::string text = FormatSubstitute(cp);
    const std::size_t columns = text.size();
    return {std::move(text), columns};
  }
  // Shown as ^X, like other pagers, so that a stray control byte cannot steer the terminal.
  if (cp < 0x20 || cp == 0x7F) return {{'^', static_cast<char>(cp == 0x7F ? '?' : cp + '@')}, 2};
  if (cp < 0x7F) return {std::string(1, static_cast<char>(cp)), 1};
  if (cp < 0xA0) return {"?", 1};  // C1 controls would steer the terminal too
  if (!utf8) {
    const kalvor::ascii::Spelling* spelling = kalvor::ascii::Find(cp);
    const std::string_view text = spelling ? spelling->Text : std::string_view("?");
    return {std::string(text), text.size()};
  }
  int columns = ColumnsOf(cp);
  // What the terminal might show in any width is shown as the replacement character.
  if (columns < 0) {
    cp = kReplacement;
    columns = 1;
  }
  Glyph glyph{{}, static_cast<std::size_t>(columns)};
  kalvor::AppendUtf8(glyph.Text, cp);
  return glyph;
}

bool IsPlainAscii(char byte) { return byte >= 0x20 && byte < 0x7F; }

void Append(std::string* text, std::string_view bytes) {
  if (text) text->append(bytes);
}

void AppendBlanks(std::string* text, std::size_t count) {
  if (text) text->append(count, ' ');
}

}  // namespace

int ColumnsOf(char32_t character) { return ::wcwidth(static_cast<wchar_t>(character)); }

Row LayOutRow(std::string_view file, RowStart from, int width, bool utf8, std::string* text) {
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 1));
  std::size_t used = 0;
  std::size_t at = from.Offset;
  std::size_t column = from.Column;

  // The rest of a tab that the row before cut.
  if (from.OwedBlanks > 0) {
    const std::size_t blanks = std::min(from.OwedBlanks, columns);
    AppendBlanks(text, blanks);
    used = blanks;
    column += blanks;
    if (blanks < from.OwedBlanks) return {{at, column, from.OwedBlanks - blanks}, false};
  }

  for (;;) {
    if (at >= file.size()) return {{file.size(), 0, 0}, true};
    if (file[at] == '\n') return {{at + 1, 0, 0}, true};
    if (file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n') return {{at + 2, 0, 0}, true};

    // Plain printable ASCII, the bulk of most files, a column a byte: taken as a run.
    if (IsPlainAscii(file[at]) && used < columns) {
      const std::size_t first = at;
      const std::size_t last = std::min(file.size(), at + (columns - used));
      while (at < last && IsPlainAscii(file[at])) ++at;
      Append(text, file.substr(first, at - first));
      used += at - first;
      column += at - first;
      continue;
    }

    const kalvor::Utf8Char c = kalvor::DecodeUtf8(file.substr(at));
    // A byte that is no UTF-8 is shown as the replacement character.
    const char32_t cp = c.Type == kalvor::Utf8Char::Kind::kCharacter ? c.CodePoint : kReplacement;
    const Glyph glyph = GlyphOf(cp, utf8);
    // A full row still takes the combining marks of its last character.
    if (used == columns && (glyph.Tab || glyph.Columns > 0)) return {{at, column, 0}, false};
    if (glyph.Tab) {
      const std::size_t blanks = kTabStop - column % kTabStop;
      const std::size_t fit = std::min(blanks, columns - used);
      AppendBlanks(text, fit);
      used += fit;
      column += fit;
      at += c.Length;
      if (fit < blanks) return {{at, column, blanks - fit}, false};
      continue;
    }
    if (used + glyph.Columns > columns) {
      // Too wide for what is left: the next row takes it, as the terminal would. On a row
      // too narrow for it even when empty, what fits of a spelling stands for it.
      if (used > 0) return {{at, column, 0}, false};
      const std::size_t fit = glyph.Text.size() == glyph.Columns ? columns : 0;
      Append(text, std::string_view(glyph.Text).substr(0, fit));
      AppendBlanks(text, fit == 0 ? columns : 0);
      return {{at + c.Length, column + columns, 0}, false};
    }
    Append(text, glyph.Text);
    used += glyph.Columns;
    column += glyph.Columns;
    at += c.Length;
  }
}

std::size_t CountLines(std::string_view file) {
  if (file.empty()) return 0;
  const std::size_t ends = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
  return file.back() == '\n' ? ends : ends + 1;
}

std::string RenderLine(std::string_view line, bool utf8) {
  std::string out;
  std::size_t column = 0;
  for (std::size_t at = 0; at < line.size();) {
    const kalvor::Utf8Char c = kalvor::DecodeUtf8(line.substr(at));
    at += c.Length;
    const Glyph glyph = GlyphOf(c.Type == kalvor::Utf8Char::Kind::kCharacter ? c.CodePoint : kReplacement, utf8);
    if (glyph.Tab) {
      const std::size_t blanks = kTabStop - column % kTabStop;
      out.append(blanks, ' ');
      column += blanks;
      continue;
    }
    out += glyph.Text;
    column += glyph.Columns;
  }
  return out;
}

}  // namespace lis
