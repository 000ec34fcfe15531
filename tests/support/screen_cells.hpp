// Checks of named cells of the model screen, with failures that show the row as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "base/screen.hpp"

namespace kalvor::test {

// True when the row shows `utf8` from `column` on, every cell of it in `colours` if given.
::testing::AssertionResult ShowsAt(const Screen& screen, int row, int column, std::string_view utf8,
                                   std::optional<Attribute> colours = std::nullopt);

// True when every cell of columns `first` to `last` of the row is in `colours`.
::testing::AssertionResult ColouredAs(const Screen& screen, int row, int first, int last, Attribute colours);

// A screen of `character` in `colours` everywhere.
inline Screen Filled(Attribute colours, std::uint8_t character = ' ') {
  Screen screen;
  for (Cell& cell : screen.Cells) cell = Cell{character, colours};
  return screen;
}

// Code page 437 bytes `text` into the screen's cells from (row, column), in `colours`.
inline void WriteAt(Screen& screen, int row, int column, std::string_view text, Attribute colours) {
  for (const char c : text) screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), colours};
}

}  // namespace kalvor::test
