#include "platform/terminal/frame_writer.hpp"

#include <algorithm>
#include <string_view>

namespace kalvor {
namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// Unchanged cells up to this many are written again rather than jumped over: a cursor
// move costs more bytes than that.
constexpr int kLongestRewrittenGap = 4;

void AppendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

PanelPlacement PlacePanel(int rows, int columns) {
  if (rows < kScreenRows || columns < kScreenColumns) return PanelPlacement{false, 0, 0};
  return PanelPlacement{true, (rows - kScreenRows) / 2, (columns - kScreenColumns) / 2};
}

std::vector<std::string> SmallTerminalNotice(int rows, int columns) {
  const std::string paragraphs[] = {
      "Finestra troppo piccola:",
      "servono almeno " + std::to_string(kScreenColumns) + " x " + std::to_string(kScreenRows) + " caratteri",
      "(ora " + std::to_string(columns) + " x " + std::to_string(rows) + ")",
      // The keys still act, unseen: the one worth knowing here is the way out.
      "Esc per uscire",
  };
  std::vector<std::string> lines;
  if (columns <= 0) return lines;
  const auto width = static_cast<std::size_t>(columns);
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    std::size_t start = 0;
    while (start < paragraph.size()) {
      std::size_t end = paragraph.find(' ', start);
      if (end == std::string::npos) end = paragraph.size();
      std::string word = paragraph.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      while (line.size() > width) {
        lines.push_back(line.substr(0, width));
        line.erase(0, width);
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void FrameWriter::Resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  placement_ = PlacePanel(rows, columns);
  Invalidate();
}

void FrameWriter::Invalidate() {
  shown_.reset();
  noticeShown_ = false;
  attribute_.reset();
  cursorRow_ = cursorColumn_ = 0;
  cursorVisible_ = false;
}

void FrameWriter::MoveTo(std::string& out, int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  if (row == cursorRow_ && column > cursorColumn_ && cursorColumn_ > 0 &&
      column - cursorColumn_ <= kLongestRewrittenGap && shown_) {
    for (int c = cursorColumn_; c < column; ++c) WriteCell(out, row, c, shown_->At(row, c));
    return;
  }
  // From anywhere on the row above to the start of this one, CR LF says it in two bytes. The
  // panel never reaches the terminal's last row from above, so the LF never scrolls.
  if (column == 1 && placement_.ColumnOffset == 0 && cursorRow_ > 0 && row == cursorRow_ + 1) {
    out += "\r\n";
    cursorRow_ = row;
    cursorColumn_ = column;
    return;
  }
  AppendCursorPosition(out, placement_.RowOffset + row, placement_.ColumnOffset + column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameWriter::WriteCell(std::string& out, int row, int column, const Cell& cell) {
  if (attribute_ != cell.Colours) {
    out += SgrChange(attribute_, cell.Colours, colours_);
    attribute_ = cell.Colours;
  }
  AppendGlyph(out, cell.Character, glyphs_);
  // In the terminal's last column the cursor stays put without autowrap, and terminals
  // disagree on where exactly: only its row is known (column 0).
  const bool lastTerminalColumn = placement_.ColumnOffset + column >= columns_;
  cursorRow_ = row;
  cursorColumn_ = lastTerminalColumn ? 0 : column + 1;
}

std::string FrameWriter::RenderNotice() {
  if (noticeShown_) return {};
  std::string out(kHideCursor);
  out += kClearScreen;
  const std::vector<std::string> lines = SmallTerminalNotice(rows_, columns_);
  const int shown = std::min(static_cast<int>(lines.size()), rows_);
  const int top = std::max(0, (rows_ - shown) / 2);
  for (int i = 0; i < shown; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    AppendCursorPosition(out, top + i + 1, std::max(1, (columns_ - static_cast<int>(line.size())) / 2 + 1));
    out += line;
  }
  shown_.reset();
  attribute_.reset();
  cursorRow_ = cursorColumn_ = 0;
  cursorVisible_ = false;
  noticeShown_ = true;
  return out;
}

std::string FrameWriter::Render(const Screen& screen) {
  if (!placement_.Fits) return RenderNotice();
  noticeShown_ = false;

  std::string out;
  const bool full = !shown_;
  if (full) {
    out += kHideCursor;
    out += kClearScreen;
    attribute_.reset();
    cursorRow_ = cursorColumn_ = 0;
    cursorVisible_ = false;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      if (!full && cell == shown_->At(row, column)) continue;
      // A cursor left visible would be seen running across the changes.
      if (cursorVisible_) {
        out += kHideCursor;
        cursorVisible_ = false;
      }
      MoveTo(out, row, column);
      WriteCell(out, row, column, cell);
    }
  }
  shown_ = screen;

  if (screen.CursorVisible) {
    MoveTo(out, screen.CursorRow, std::min(screen.CursorColumn, kScreenColumns));
    if (!cursorVisible_) out += kShowCursor;
    cursorVisible_ = true;
  } else if (cursorVisible_) {
    out += kHideCursor;
    cursorVisible_ = false;
  }
  return out;
}

}  // namespace kalvor
