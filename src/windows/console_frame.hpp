// The model screen as console cells: each cell its code page 437 glyph in UTF-16 with its PC
// attribute, which is the console's own (foreground in bits 0-3, background in 4-6); and of
// two frames, the rows that differ, which are all that is written.
#pragma once

#include "windows/win32.hpp"

#include <string>
#include <vector>

#include "base/screen.hpp"

namespace kalvor::windows {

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
