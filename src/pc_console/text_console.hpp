// The text console the panel draws on and reads from: a 25 x 80 model screen with a cursor,
// a print area and current colours, written by the PC's wrap, line-end and line-fit rules,
// and the keyboard, pause, command and end-of-program services over a Platform.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/key_event.hpp"
#include "base/platform.hpp"
#include "base/run_time_error.hpp"
#include "base/screen.hpp"

namespace kalvor {

// The message line of the report of an unrecovered failure:
// "<message> in module KALVOR-2 at address SSSS:OOOO".
std::string FailureReportLine(const RunTimeError& failure);

class TextConsole {
 public:
  explicit TextConsole(Platform& platform);

  // Texts are code page 437 bytes. Arguments out of range raise "Illegal function call".
  void SetPrintArea(int topRow, int bottomRow);
  void ClearScreen();
  void SetColours(std::optional<int> foreground, std::optional<int> background);
  void MoveCursor(int row, int column);
  void WriteText(std::string_view text, bool lineEnd);
  void WriteField(std::string_view maskedText, bool lineEnd);
  int CursorColumn() const;

  void Pause(int seconds);
  KeyRead ReadKey();
  void RunCommand(std::string_view commandLine);
  // Shows the last screen: the program ends once its caller has returned.
  void EndProgram();

  // The report of a failure while no recovery is armed: after any key the program ends with
  // status 255 (kEnd). kWait when the platform had no key to give: it is the caller's to end
  // the program on the next key.
  Outcome ReportUnrecoveredFailure(const RunTimeError& failure);

  // The cells of one row (characters and colours), to be put back later exactly as they were.
  // Putting them back moves no cursor and changes no colours in force.
  using Row = std::array<Cell, kScreenColumns>;
  Row SaveRow(int row) const;
  void RestoreRow(int row, const Row& cells);

  const Screen& ModelScreen() const { return screen_; }
  Attribute CurrentColours() const { return colours_; }

  // The number of ticks of the PC clock (18.2 a second) that a pause of `seconds` lasts.
  static int PauseTicks(int seconds);

 private:
  void PutCharacter(unsigned char code);
  void LineEnd();
  void ScrollPrintArea();
  void BlankRow(int row);

  Platform& platform_;
  Screen screen_;
  Attribute colours_ = Attribute::Of(7, 0);
  int top_ = 1;
  int bottom_ = 24;
};

// Blanks in the current colours from the cursor through column 80, without line end: 81 minus
// the cursor column of them. After a text that filled its row (cursor pending) that is 80
// blanks, which the line-fit rule puts on the next row.
void WriteBlanksToRowEnd(TextConsole& console);

}  // namespace kalvor
