// The bytes of a text file as screen rows, laid out one row at a time from wherever the page
// stands, so that a file of any size costs only its own bytes and what is on the screen: UTF-8
// decoded, every character as wide as the terminal shows it, tabs expanded, control characters
// made visible, long lines wrapped at the terminal's width, and every sign spelled in plain
// ASCII where the terminal cannot show UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace lis {

// Where a screen row begins inside a file line: the byte, the column of the line it stands at
// (tab stops count from the line's start), and the blanks of a tab that the row before had no
// room for.
struct RowStart {
  std::size_t Offset = 0;
  std::size_t Column = 0;
  std::size_t OwedBlanks = 0;
  friend bool operator==(const RowStart&, const RowStart&) = default;
};

struct Row {
  RowStart Next;          // where the next row begins: of the same line, or the next line's first
  bool LineEnds = false;  // this row is its line's last
};

// Lays out the row of `file` that begins at `from`, at most `width` columns (at least 1), and
// appends what to write for it to `text` when given (no control characters; a character too
// wide for what is left of the row goes to the next one). Lines end at LF; CR LF ends a line
// like LF. A row at the end of the file is empty and ends its line.
Row LayOutRow(std::string_view file, RowStart from, int width, bool utf8, std::string* text = nullptr);

// How many columns the terminal gives `character` (0 for a combining mark, 2 for a wide one);
// -1 when it is no printable character.
int ColumnsOf(char32_t character);

// The number of lines of the file: a file that ends in a line feed has no empty last line.
std::size_t CountLines(std::string_view file);

struct ScreenLine {
  std::string Text;        // ready to write: UTF-8 or ASCII, no control characters
  std::size_t SourceLine;  // the file's line it comes from, counted from 0
};

// Every row of the file for a terminal `width` columns wide, in order, to `visit`; a `visit`
// that gives a bool stops the rows when it gives false.
template <typename Visit>
void ForEachRow(std::string_view file, int width, bool utf8, Visit visit) {
  RowStart at;
  std::size_t line = 0;
  while (at.Offset < file.size()) {
    ScreenLine row{{}, line};
    const Row laidOut = LayOutRow(file, at, width, utf8, &row.Text);
    if constexpr (std::is_same_v<decltype(visit(row)), bool>) {
      if (!visit(row)) return;
    } else {
      visit(row);
    }
    at = laidOut.Next;
    if (laidOut.LineEnds) ++line;
  }
}

// One file line (no line end) as the terminal shows it, uncut.
std::string RenderLine(std::string_view line, bool utf8);

}  // namespace lis
