#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <string_view>

#include "base/cp437.hpp"

namespace kalvor {
namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";
constexpr std::string_view kClearPlainScreen = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

// Unchanged cells up to this many may be written again rather than jumped over, when that
// is shorter than the cursor motion.
constexpr int kLongestRewrittenGap = 8;

// A frame of more cells than this is wrapped in a synchronized update; a key's small change
// is not worth the marks.
constexpr int kFewCells = 8;

// "CSI <n> <final>" with the number left out where it is 1 and the terminal's default.
std::string Csi(int n, char final) {
  std::string out = "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final;
  return out;
}

// The cursor position in its shortest form: "CSI H" for the top left corner, "CSI <row> H"
// for the first column.
std::string CursorPosition(int row, int column) {
  std::string out = "\x1b[";
  if (row != 1 || column != 1) out += std::to_string(row);
  if (column != 1) {
    out += ';';
    out += std::to_string(column);
  }
  out += 'H';
  return out;
}

void Shorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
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
      // Every other key is dropped under the notice: the way out is the one worth knowing.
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
  const PanelPlacement placement = PlacePanel(rows, columns);
  const bool unmoved = placement.Fits && placement == placement_;
  rows_ = rows;
  columns_ = columns;
  placement_ = placement;
  if (!unmoved) Invalidate();
}

void FrameWriter::Invalidate() {
  shown_.reset();
  noticeShown_ = false;
  attribute_.reset();
  plain_ = false;
  cursorRow_ = cursorColumn_ = 0;
  cursorVisible_ = false;
}

std::string FrameWriter::Motion(int row, int column, bool& rewrite) const {
  rewrite = false;
  if (row == cursorRow_ && column == cursorColumn_) return {};
  const int terminalRow = placement_.RowOffset + row;
  const int terminalColumn = placement_.ColumnOffset + column;
  std::string best = CursorPosition(terminalRow, terminalColumn);
  if (row == cursorRow_) {
    if (cursorColumn_ > 0 && column > cursorColumn_) {
      Shorter(best, Csi(column - cursorColumn_, 'C'));
      // Unchanged cells in the colours in force are written again where that is shorter.
      if (drawing_ && attribute_ && column - cursorColumn_ <= kLongestRewrittenGap) {
        std::string gap;
        bool same = true;
        for (int c = cursorColumn_; c < column && same; ++c) {
          same = drawing_->At(row, c).Colours == *attribute_;
          AppendGlyph(gap, drawing_->At(row, c).Character, glyphs_);
        }
        if (same && gap.size() < best.size()) {
          best = std::move(gap);
          rewrite = true;
        }
      }
    }
    if (terminalColumn == 1) Shorter(best, "\r");
    if (caps_.ColumnAddress) Shorter(best, Csi(terminalColumn, 'G'));
  } else if (cursorRow_ > 0 && row == cursorRow_ + 1) {
    // A line feed moves down and keeps the column: output processing is off. The panel
    // never reaches the terminal's last row from above, so it never scrolls.
    if (terminalColumn == 1) Shorter(best, "\r\n");
    if (column == cursorColumn_) Shorter(best, "\n");
  }
  if (cursorRow_ > 0 && row != cursorRow_ && column == cursorColumn_ && caps_.RowAddress) {
    Shorter(best, Csi(terminalRow, 'd'));
  }
  return best;
}

void FrameWriter::MoveTo(std::string& out, int row, int column) {
  bool rewrite = false;
  out += Motion(row, column, rewrite);
  if (rewrite) cellsDrawn_ += column - cursorColumn_;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameWriter::SelectColours(std::string& out, Attribute colours) {
  if (plain_) {
    // From the terminal's defaults, the reset that begins the complete sequence is moot.
    const std::string sgr = SgrFor(colours, colours_);
    if (sgr != "\x1b[0m") out += "\x1b[" + sgr.substr(4);
    plain_ = false;
    attribute_ = colours;
    return;
  }
  if (attribute_ != colours) {
    out += SgrChange(attribute_, colours, colours_);
    attribute_ = colours;
  }
}

void FrameWriter::SelectPaper(std::string& out, Attribute colours) {
  // An erased cell shows only the background in force: a foreground that differs is moot.
  if (plain_ && IsPlain(Attribute::Of(0, colours.Background()), colours_)) return;
  if (!plain_ && attribute_ && SamePaper(*attribute_, colours)) return;
  SelectColours(out, colours);
}

bool FrameWriter::SamePaper(Attribute a, Attribute b) const {
  if (colours_ == ColourMode::kMonochrome)
    return IsPlain(Attribute::Of(0, a.Background()), colours_) == IsPlain(Attribute::Of(0, b.Background()), colours_);
  return a.Background() == b.Background();
}

void FrameWriter::WriteCell(std::string& out, int row, int column, const Cell& cell) {
  SelectColours(out, cell.Colours);
  AppendGlyph(out, cell.Character, glyphs_);
  ++cellsDrawn_;
  // In the terminal's last column the cursor stays put without autowrap, and terminals
  // disagree on where exactly: only its row is known (column 0).
  const bool lastTerminalColumn = placement_.ColumnOffset + column >= columns_;
  cursorRow_ = row;
  cursorColumn_ = lastTerminalColumn ? 0 : column + 1;
}

bool FrameWriter::Blank(const Cell& cell) const {
  return glyphs_ == GlyphMode::kAscii ? cp437::ToAscii(cell.Character) == ' '
                                      : cp437::ToUnicode(cell.Character) == U' ';
}

bool FrameWriter::Erasable(const Cell& cell) const {
  // Erased cells take the background in force and lose every other attribute, so a blinking
  // or reverse-video blank is written.
  if (!caps_.BackgroundColourErase || cell.Colours.Blink() || !Blank(cell)) return false;
  return colours_ != ColourMode::kMonochrome || IsPlain(cell.Colours, colours_);
}

int FrameWriter::EraseRun(std::string& out, const Screen& screen, int row, int column, int last, bool moreInRow) {
  const Cell& cell = screen.At(row, column);
  const auto erasesLike = [&](int c) {
    const Cell& other = screen.At(row, c);
    return Erasable(other) && SamePaper(other.Colours, cell.Colours);
  };
  int end = last;  // the run's last blank of the same paper, needed or not
  while (end < kScreenColumns && erasesLike(end + 1)) ++end;
  const int count = last - column + 1;
  std::string glyph;
  AppendGlyph(glyph, cell.Character, glyphs_);
  const auto written = static_cast<std::size_t>(count) * glyph.size();
  // Erasing leaves the cursor where it was; a later change in the row then needs a motion
  // it would not have needed.
  const std::size_t motionAfter = moreInRow ? 4 : 0;
  if (end == kScreenColumns && placement_.ColumnOffset + kScreenColumns == columns_ && caps_.EraseLine && written > 3) {
    // To the row's end. It may start further left, over blanks that look the same already,
    // where the cursor is or is cheaper to reach.
    int start = column;
    if (cursorColumn_ > 0 && cursorColumn_ < column) {
      bool same = true;
      for (int c = cursorColumn_; c < column && same; ++c) same = erasesLike(c);
      bool rewriteHere = false, rewriteThere = false;
      const std::size_t here = Motion(row, column, rewriteHere).size();
      const std::size_t there = Motion(row, cursorColumn_, rewriteThere).size();
      if (same && !rewriteThere && there < here) start = cursorColumn_;
    }
    MoveTo(out, row, start);
    SelectPaper(out, cell.Colours);
    out += "\x1b[K";
    cellsDrawn_ += kScreenColumns - start + 1;
    return kScreenColumns + 1;
  }
  if (!caps_.EraseCharacters) return 0;
  const std::string erase = Csi(count, 'X');
  if (erase.size() + motionAfter >= written) return 0;
  MoveTo(out, row, column);
  SelectPaper(out, cell.Colours);
  out += erase;
  cellsDrawn_ += count;
  return last + 1;
}

int FrameWriter::RepeatRun(std::string& out, const Screen& screen, int row, int column, int last) {
  const Cell& cell = screen.At(row, column);
  const int count = last - column + 1;
  if (!caps_.Repeat || count < 2) return 0;
  std::string glyph;
  AppendGlyph(glyph, cell.Character, glyphs_);
  // What every terminal that declares the repeat repeats is a printable ASCII character;
  // tmux, whatever TERM says inside it, drops the repeat of any other.
  if (glyph.size() != 1 || glyph[0] < ' ' || glyph[0] > '~') return 0;
  const std::string repeat = Csi(count - 1, 'b');
  if (glyph.size() + repeat.size() >= static_cast<std::size_t>(count) * glyph.size()) return 0;
  MoveTo(out, row, column);
  SelectColours(out, cell.Colours);
  out += glyph;
  out += repeat;
  cellsDrawn_ += count;
  cursorRow_ = row;
  cursorColumn_ = placement_.ColumnOffset + last >= columns_ ? 0 : last + 1;
  return last + 1;
}

std::string FrameWriter::RenderNotice() {
  if (noticeShown_) return {};
  std::string out;
  if (caps_.HideCursor) out += kHideCursor;
  out += kClearScreen;
  const std::vector<std::string> lines = SmallTerminalNotice(rows_, columns_);
  const int shown = std::min(static_cast<int>(lines.size()), rows_);
  const int top = std::max(0, (rows_ - shown) / 2);
  for (int i = 0; i < shown; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    out += CursorPosition(top + i + 1, std::max(1, (columns_ - static_cast<int>(line.size())) / 2 + 1));
    out += line;
  }
  shown_.reset();
  attribute_.reset();
  plain_ = true;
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
    if (caps_.HideCursor) out += kHideCursor;
    out += plain_ ? kClearPlainScreen : kClearScreen;
    attribute_.reset();
    plain_ = true;
    cursorRow_ = cursorColumn_ = 0;
    cursorVisible_ = false;
  }
  drawing_ = &screen;
  cellsDrawn_ = 0;
  // After the clear, blanks in the terminal's default colours are already there.
  const auto needed = [&](int row, int column) {
    const Cell& cell = screen.At(row, column);
    if (full) return !(Blank(cell) && IsPlain(cell.Colours, colours_));
    return !(cell == shown_->At(row, column));
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns;) {
      if (!needed(row, column)) {
        ++column;
        continue;
      }
      // A cursor left visible would be seen running across the changes.
      if (cursorVisible_) {
        if (caps_.HideCursor) out += kHideCursor;
        cursorVisible_ = false;
      }
      const Cell& cell = screen.At(row, column);
      const bool erasable = Erasable(cell);
      // The run of cells one sequence could draw: blanks that erase alike, or equal cells.
      const auto lastOfRun = [&](auto alike) {
        int last = column;
        for (int c = column + 1; c <= kScreenColumns && alike(screen.At(row, c)); ++c) {
          if (needed(row, c)) last = c;
        }
        return last;
      };
      int next = 0;
      if (erasable) {
        const int last =
            lastOfRun([&](const Cell& other) { return Erasable(other) && SamePaper(other.Colours, cell.Colours); });
        bool moreInRow = false;
        for (int c = last + 1; c <= kScreenColumns && !moreInRow; ++c) moreInRow = needed(row, c);
        next = EraseRun(out, screen, row, column, last, moreInRow);
      }
      if (next == 0) {
        const int last = lastOfRun([&](const Cell& other) { return other == cell; });
        if (last > column) next = RepeatRun(out, screen, row, column, last);
      }
      if (next > 0) {
        column = next;
        continue;
      }
      MoveTo(out, row, column);
      WriteCell(out, row, column, cell);
      ++column;
    }
  }
  drawing_ = nullptr;
  shown_ = screen;

  if (screen.CursorVisible) {
    MoveTo(out, screen.CursorRow, std::min(screen.CursorColumn, kScreenColumns));
    if (!cursorVisible_ && caps_.HideCursor) out += kShowCursor;
    cursorVisible_ = true;
  } else if (cursorVisible_) {
    if (caps_.HideCursor) out += kHideCursor;
    cursorVisible_ = false;
  }
  if (caps_.SynchronizedOutput && cellsDrawn_ > kFewCells) {
    out.insert(0, kBeginUpdate);
    out += kEndUpdate;
  }
  return out;
}

}  // namespace kalvor
