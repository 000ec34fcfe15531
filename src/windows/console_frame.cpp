#include "windows/console_frame.hpp"

#include "base/cp437.hpp"

namespace kalvor::windows {

CHAR_INFO ConsoleCell(const Cell& cell) {
  CHAR_INFO out{};
  const char32_t glyph = cell.Character == 0 ? U' ' : cp437::ToUnicode(cell.Character);
  out.Char.UnicodeChar = static_cast<WCHAR>(glyph);
  // Bit 7 is the PC's blink and the console's bright background: the panel never blinks, and
  // a bright background would show a colour the PC did not.
  out.Attributes = static_cast<WORD>(cell.Colours.Value & 0x7F);
  return out;
}

std::vector<RowRun> ChangedRows(const Screen* shown, const Screen& next) {
  std::vector<RowRun> runs;
  for (int row = 0; row < kScreenRows; ++row) {
    bool changed = shown == nullptr;
    for (int column = 1; !changed && column <= kScreenColumns; ++column) {
      changed = shown->At(row + 1, column) != next.At(row + 1, column);
    }
    if (!changed) continue;
    if (!runs.empty() && runs.back().First + runs.back().Count == row) {
      ++runs.back().Count;
    } else {
      runs.push_back(RowRun{row, 1});
    }
  }
  return runs;
}

}  // namespace kalvor::windows
