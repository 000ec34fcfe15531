// The sixteen PC text colours as the VGA shows them: the one palette of the project. The
// terminal writes it in 24-bit colour (or its nearest match), the SVG tool draws with it, and
// the web page's style sheet gets its colours from this table when the page is assembled
// (cmake/assemble_web_page.cmake reads the rows below, so they keep this form).
#pragma once

#include <array>
#include <cstdint>

namespace kalvor {

struct Rgb {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The colour as 0xRRGGBB.
constexpr std::uint32_t PackedRgb(Rgb colour) {
  return static_cast<std::uint32_t>(colour.Red) << 16 | static_cast<std::uint32_t>(colour.Green) << 8 | colour.Blue;
}

// The colour as the web writes it, "#RRGGBB" and a terminating zero.
constexpr std::array<char, 8> HexColour(Rgb colour) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {'#',
          kDigits[colour.Red >> 4],   kDigits[colour.Red & 15],
          kDigits[colour.Green >> 4], kDigits[colour.Green & 15],
          kDigits[colour.Blue >> 4],  kDigits[colour.Blue & 15],
          '\0'};
}

}  // namespace kalvor
