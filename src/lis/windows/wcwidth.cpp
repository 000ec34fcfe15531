#include "wcwidth.hpp"

#include <array>
#include <cstdint>

namespace {

struct Range {
  std::uint32_t First;
  std::uint32_t Last;
};

// Combining marks, which take no column of their own.
constexpr std::array kCombining = {
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x0610, 0x061A},
    Range{0x064B, 0x065F}, Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x200B, 0x200F},
    Range{0x20D0, 0x20FF}, Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F},
};

// East Asian wide and full-width characters, which take two.
constexpr std::array kWide = {
    Range{0x1100, 0x115F}, Range{0x2E80, 0x303E}, Range{0x3041, 0x33FF}, Range{0x3400, 0x4DBF},
    Range{0x4E00, 0x9FFF}, Range{0xA000, 0xA4CF}, Range{0xAC00, 0xD7A3}, Range{0xF900, 0xFAFF},
    Range{0xFE30, 0xFE4F}, Range{0xFF00, 0xFF60}, Range{0xFFE0, 0xFFE6},
};

template <std::size_t N>
bool In(const std::array<Range, N>& ranges, std::uint32_t c) {
  for (const Range& range : ranges) {
    if (c >= range.First && c <= range.Last) return true;
  }
  return false;
}

}  // namespace

extern "C" int wcwidth(wchar_t character) {
  const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(character));
  if (c == 0) return 0;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) return -1;
  if (In(kCombining, c)) return 0;
  if (In(kWide, c)) return 2;
  return 1;
}
