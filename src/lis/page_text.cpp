#include "lis/page_text.hpp"

#include <wchar.h>

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "base/visible_text.hpp"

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

// The terminal shows a character as the one rule for text from outside has it; a character
// it might show in any width, as the replacement character.
Glyph GlyphOf(char32_t cp, bool utf8) {
  if (cp == U'\t') return {{}, 0, true};
  kalvor::VisibleForm form = kalvor::VisibleCharacter(cp, utf8);
  // Plain ASCII standing for the character: a column a byte.
  if (!form.AsItIs) {
    const std::size_t columns = form.Text.size();
    return {std::move(form.Text), columns};
  }
  int columns = cp < 0x80 ? 1 : ColumnsOf(cp);
  if (columns < 0) {
    Glyph replacement{{}, 1};
    kalvor::AppendUtf8(replacement.Text, kReplacement);
    return replacement;
  }
  return {std::move(form.Text), static_cast<std::size_t>(columns)};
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
