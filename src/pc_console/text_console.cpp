#include "pc_console/text_console.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace kalvor {
namespace {

constexpr std::size_t kMaxCommandLine = 124;
constexpr double kTicksPerSecond = 18.2;
constexpr int kUnrecoveredFailureStatus = 255;

[[noreturn]] void IllegalFunctionCall() { throw RunTimeError(failure::kIllegalFunctionCall); }

}  // namespace

TextConsole::TextConsole(Platform& platform) : platform_(platform) {}

void TextConsole::SetPrintArea(int topRow, int bottomRow) {
  if (topRow < 1 || topRow > bottomRow || bottomRow > kScreenRows) IllegalFunctionCall();
  top_ = topRow;
  bottom_ = bottomRow;
  screen_.CursorRow = top_;
  screen_.CursorColumn = 1;
}

void TextConsole::BlankRow(int row) {
  for (int column = 1; column <= kScreenColumns; ++column) screen_.At(row, column) = Cell{' ', colours_};
}

void TextConsole::ClearScreen() {
  for (int row = top_; row <= bottom_; ++row) BlankRow(row);
  if (bottom_ < kScreenRows) BlankRow(kScreenRows);
  screen_.CursorRow = top_;
  screen_.CursorColumn = 1;
}

void TextConsole::SetColours(std::optional<int> foreground, std::optional<int> background) {
  if (foreground && (*foreground < 0 || *foreground > 31)) IllegalFunctionCall();
  if (background && (*background < 0 || *background > 15)) IllegalFunctionCall();
  const int fg = foreground ? *foreground % 16 : colours_.Foreground();
  const bool blink = foreground ? *foreground >= 16 : colours_.Blink();
  const int bg = background ? *background % 8 : colours_.Background();
  colours_ = Attribute::Of(fg, bg, blink);
}

void TextConsole::MoveCursor(int row, int column) {
  const bool rowOk = (row >= top_ && row <= bottom_) || row == kScreenRows;
  if (!rowOk || column < 1 || column > kScreenColumns) IllegalFunctionCall();
  screen_.CursorRow = row;
  screen_.CursorColumn = column;
}

void TextConsole::ScrollPrintArea() {
  for (int row = top_; row < bottom_; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      screen_.At(row, column) = screen_.At(row + 1, column);
    }
  }
  BlankRow(bottom_);
}

void TextConsole::LineEnd() {
  if (screen_.CursorRow >= bottom_) {
    ScrollPrintArea();
    screen_.CursorRow = bottom_;
  } else {
    ++screen_.CursorRow;
  }
  screen_.CursorColumn = 1;
}

void TextConsole::PutCharacter(unsigned char code) {
  switch (code) {
    case 7:  // bell: nothing to show
      return;
    case 9:  // to the next tab column 1, 9, 17, ... by blanks
      do {
        PutCharacter(' ');
      } while (screen_.CursorColumn <= kScreenColumns && (screen_.CursorColumn - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      LineEnd();
      return;
    case 11:
      screen_.CursorRow = top_;
      screen_.CursorColumn = 1;
      return;
    case 12:
      ClearScreen();
      return;
    case 28:
      if (screen_.CursorColumn < kScreenColumns) ++screen_.CursorColumn;
      return;
    case 29:
      if (screen_.CursorColumn > 1) --screen_.CursorColumn;
      return;
    case 30:
      if (screen_.CursorRow > top_) --screen_.CursorRow;
      return;
    case 31:
      if (screen_.CursorRow < bottom_) ++screen_.CursorRow;
      return;
    default:
      break;
  }
  if (screen_.CursorColumn > kScreenColumns) LineEnd();
  screen_.At(screen_.CursorRow, screen_.CursorColumn) = Cell{code, colours_};
  ++screen_.CursorColumn;  // after column 80 the cursor is pending on the same row
}

void TextConsole::WriteText(std::string_view text, bool lineEnd) {
  const auto cellsLeft = static_cast<std::size_t>(kScreenColumns + 1 - screen_.CursorColumn);
  if (text.size() > cellsLeft && screen_.CursorColumn != 1) LineEnd();
  for (const char c : text) PutCharacter(static_cast<unsigned char>(c));
  if (lineEnd) LineEnd();
}

void TextConsole::WriteField(std::string_view maskedText, bool lineEnd) {
  for (const char c : maskedText) PutCharacter(static_cast<unsigned char>(c));
  if (lineEnd) LineEnd();
}

TextConsole::Row TextConsole::SaveRow(int row) const {
  if (row < 1 || row > kScreenRows) IllegalFunctionCall();
  Row cells;
  for (int column = 1; column <= kScreenColumns; ++column) cells[static_cast<std::size_t>(column - 1)] = screen_.At(row, column);
  return cells;
}

void TextConsole::RestoreRow(int row, const Row& cells) {
  if (row < 1 || row > kScreenRows) IllegalFunctionCall();
  for (int column = 1; column <= kScreenColumns; ++column) screen_.At(row, column) = cells[static_cast<std::size_t>(column - 1)];
}

int TextConsole::CursorColumn() const {
  return screen_.CursorColumn > kScreenColumns ? 1 : screen_.CursorColumn;
}

void WriteBlanksToRowEnd(TextConsole& console) {
  console.WriteText(std::string(static_cast<std::size_t>(kScreenColumns + 1 - console.CursorColumn()), ' '), false);
}

int TextConsole::PauseTicks(int seconds) { return 18 * seconds + (seconds + 2) / 5; }

void TextConsole::Pause(int seconds) {
  if (seconds < 0) IllegalFunctionCall();
  platform_.Present(screen_);
  std::optional<std::chrono::microseconds> timeout;
  if (seconds > 0) {
    timeout = std::chrono::microseconds(
        static_cast<long long>(PauseTicks(seconds) * 1'000'000.0 / kTicksPerSecond + 0.5));
  }
  platform_.WaitForKeyPress(timeout);
}

KeyRead TextConsole::ReadKey() {
  platform_.Present(screen_);
  return platform_.ReadKey();
}

void TextConsole::RunCommand(std::string_view commandLine) {
  if (commandLine.size() > kMaxCommandLine) IllegalFunctionCall();
  screen_.CursorVisible = true;
  platform_.Present(screen_);
  const CommandOutcome outcome = platform_.RunCommand(commandLine);
  screen_.CursorVisible = false;
  if (outcome == CommandOutcome::kNoMemory) throw RunTimeError(failure::kOutOfMemory);
  if (outcome == CommandOutcome::kCannotStart) IllegalFunctionCall();
}

void TextConsole::EndProgram() { platform_.Present(screen_); }

namespace {

// The items of the report line, "<message> in module KALVOR-2 at address SSSS:OOOO", in the
// order they are written; the address gives the location of the failing step as two groups of
// four hexadecimal digits.
std::array<std::string, 6> FailureReportItems(const RunTimeError& failure) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", (failure.Location() >> 16) & 0xFFFFu,
                failure.Location() & 0xFFFFu);
  return {std::string(failure.Message()), " in ", "module ", "KALVOR-2", " at address ", address};
}

}  // namespace

std::string FailureReportLine(const RunTimeError& failure) {
  std::string line;
  for (const std::string& item : FailureReportItems(failure)) line += item;
  return line;
}

Outcome TextConsole::ReportUnrecoveredFailure(const RunTimeError& failure) {
  LineEnd();
  // Each item is placed on its own by the line-fit rule, as it comes.
  for (const std::string& item : FailureReportItems(failure)) WriteText(item, false);
  LineEnd();
  LineEnd();
  WriteText("Hit any key to return to system", false);
  platform_.DiscardTypeAhead();
  const KeyRead read = ReadKey();
  if (read.What == KeyRead::Kind::kNoKeyYet) return Outcome::Wait();
  if (read.What == KeyRead::Kind::kInputGone) return Outcome::End(read.ExitStatus);
  LineEnd();
  platform_.Present(screen_);
  return Outcome::End(kUnrecoveredFailureStatus);
}

}  // namespace kalvor
