// The model screen as console cells: each cell its code page 437 glyph in UTF-16 with its PC
// attribute, which is the console's own (foreground in bits 0-3, background in 4-6); the
// panel centred in a larger window, a short notice in one too small; and of two frames, the
// rows that differ, which are all that is written.
#pragma once

#include "windows/win32.hpp"

#include <string>
#include <vector>

#include "base/screen.hpp"

namespace kalvor::windows {

struct Placement {
  bool Fits = true;
  int RowOffset = 0;
  int ColumnOffset = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Where the 80 x 25 panel sits in a window of `rows` x `columns`.
Placement PlaceInWindow(int rows, int columns);

// The notice shown instead of the panel in a window too small for it, in lines no wider
// than `columns`.
std::vector<std::wstring> SmallWindowNotice(int rows, int columns);

CHAR_INFO ConsoleCell(const Cell& cell);

// The rows of `next` that differ from `shown` (every row when there is no `shown`), as runs
// of consecutive rows: first row and count, rows counted from 0.
struct RowRun {
  int First = 0;
  int Count = 0;
  friend bool operator==(const RowRun&, const RowRun&) = default;
};
std::vector<RowRun> ChangedRows(const Screen* shown, const Screen& next);

}  // namespace kalvor::windows
