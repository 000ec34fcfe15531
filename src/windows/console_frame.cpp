#include "windows/console_frame.hpp"

#include "base/cp437.hpp"

namespace kalvor::windows {

Placement PlaceInWindow(int rows, int columns) {
  if (rows < kScreenRows || columns < kScreenColumns) return Placement{false, 0, 0};
  return Placement{true, (rows - kScreenRows) / 2, (columns - kScreenColumns) / 2};
}

std::vector<std::wstring> SmallWindowNotice(int rows, int columns) {
  const std::wstring paragraphs[] = {
      L"Finestra troppo piccola:",
      L"servono almeno " + std::to_wstring(kScreenColumns) + L" x " + std::to_wstring(kScreenRows) + L" caratteri",
      L"(ora " + std::to_wstring(columns) + L" x " + std::to_wstring(rows) + L")",
      // Every other key is dropped under the notice: the way out is the one worth knowing.
      L"Esc per uscire",
  };
  std::vector<std::wstring> lines;
  if (columns <= 0) return lines;
  const auto width = static_cast<std::size_t>(columns);
  for (const std::wstring& paragraph : paragraphs) {
    std::wstring line;
    std::size_t start = 0;
    while (start < paragraph.size()) {
      std::size_t end = paragraph.find(L' ', start);
      if (end == std::wstring::npos) end = paragraph.size();
      std::wstring word = paragraph.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += L' ';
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
