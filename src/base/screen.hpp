// The model screen: 25 x 80 cells of a code page 437 character and a PC colour attribute,
// plus the cursor. It never touches a terminal; the platform turns it into one.
#pragma once

#include <array>
#include <cstdint>

namespace kalvor {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// A PC text attribute: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
struct Attribute {
  std::uint8_t Value = 0x07;

  static constexpr Attribute Of(int foreground, int background, bool blink = false) {
    return Attribute{static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                               (blink ? 0x80 : 0))};
  }
  constexpr int Foreground() const { return Value & 0x0F; }
  constexpr int Background() const { return (Value >> 4) & 0x07; }
  constexpr bool Blink() const { return (Value & 0x80) != 0; }
  friend constexpr bool operator==(Attribute, Attribute) = default;
};

struct Cell {
  std::uint8_t Character = ' ';
  Attribute Colours;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kScreenRows * kScreenColumns> Cells{};
  int CursorRow = 1;     // 1 to 25
  int CursorColumn = 1;  // 1 to 81; 81 is the pending state after writing column 80
  bool CursorVisible = false;

  // Rows and columns count from 1.
  Cell& At(int row, int column) { return Cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)]; }
  const Cell& At(int row, int column) const {
    return Cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace kalvor
