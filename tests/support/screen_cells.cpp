/*
 * Compares cells of a screen with expected text or colours and words the failure for the reader.
 * ShowsAt checks the characters first and passes the same span to ColouredAs if colours were
 * given. Both stop at the first cell that differs.
 */
#include "support/screen_cells.hpp"

#include <string>

#include "base/cp437.hpp"
#include "support/screen_text.hpp"

namespace kalvor::test {
namespace {

std::string Name(Attribute colours) {
  return std::to_string(colours.Foreground()) + " on " + std::to_string(colours.Background());
}

}  // namespace

::testing::AssertionResult ShowsAt(const Screen& screen, int row, int column, std::string_view utf8,
                                   std::optional<Attribute> colours) {
  // One byte per cell after conversion, so length and index count columns.
  const std::string codes = cp437::FromUtf8(utf8);
  // Three characters from column 78 end at 80 and fit; a fourth would end at 81 and be refused.
  // Empty text ends before its start, so no cell is compared.
  const int last = column + static_cast<int>(codes.size()) - 1;
  if (column < 1 || last > kScreenColumns) {
    return ::testing::AssertionFailure() << "the text runs outside row " << row;
  }
  for (int c = column; c <= last; ++c) {
    if (screen.At(row, c).Character != static_cast<std::uint8_t>(codes[static_cast<std::size_t>(c - column)])) {
      return ::testing::AssertionFailure() << "row " << row << ", columns " << column << "-" << last << ": expected \""
                                           << utf8 << "\", shows \"" << RowText(screen, row, column, last)
                                           << "\"\n  the row: |" << RowText(screen, row) << "|";
    }
  }
  if (colours) return ColouredAs(screen, row, column, last, *colours);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ColouredAs(const Screen& screen, int row, int first, int last, Attribute colours) {
  // Both ends are included, and a span with `last` before `first` succeeds without looking at a
  // cell.
  for (int c = first; c <= last; ++c) {
    if (screen.At(row, c).Colours != colours) {
      return ::testing::AssertionFailure() << "row " << row << ", column " << c << ": expected " << Name(colours)
                                           << ", is " << Name(screen.At(row, c).Colours) << "\n  the row: |"
                                           << RowText(screen, row) << "|";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kalvor::test
