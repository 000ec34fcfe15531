// The masked form of a number: a value laid out in the fixed-width numeric field of a mask
// ("#", "," and ".") between the mask's literal prefix and suffix, with the PC's rounding
// (halves away from zero on the 16-digit expansion) and its "%" forms for values too wide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "number_text/digit_string.hpp"

namespace kalvor {

// A mask parsed into its parts.
struct NumericMask {
  std::string_view Prefix;
  int IntegerPositions = 0;  // "#" and "," before the point
  int DecimalPositions = 0;  // "#" after the point
  bool HasPoint = false;
  bool Grouping = false;     // a "," in the integer part: thousands separated by ","
  std::string_view Suffix;
};

// Parses a mask text: the field starts at the first "#", or at a "." right before a "#", and
// ends at the first character that cannot continue it; a "." with no "#" after it is literal.
// The text must outlive the mask.
constexpr NumericMask ParseMask(std::string_view text) {
  NumericMask mask;
  std::size_t start = 0;
  while (start < text.size() && !(text[start] == '#' || (text[start] == '.' && start + 1 < text.size() &&
                                                         text[start + 1] == '#'))) {
    ++start;
  }
  mask.Prefix = text.substr(0, start);
  std::size_t i = start;
  while (i < text.size() && (text[i] == '#' || text[i] == ',')) {
    if (text[i] == ',') mask.Grouping = true;
    ++mask.IntegerPositions;
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '.' && text[i + 1] == '#') {
    mask.HasPoint = true;
    ++i;
    while (i < text.size() && text[i] == '#') {
      ++mask.DecimalPositions;
      ++i;
    }
  }
  mask.Suffix = text.substr(i);
  return mask;
}

// The masked text of `value`: prefix, field text, suffix. A value too wide for the field is
// written after a "%", in full when it is at most four characters too wide, else in exponent form.
std::string FormatMasked(const NumericMask& mask, float value);

// The masks of the panel.
namespace masks {
inline constexpr NumericMask kWhole = ParseMask("####");
inline constexpr NumericMask kOneDecimal = ParseMask("####.#");
inline constexpr NumericMask kInductance = ParseMask("######,.### ");
inline constexpr NumericMask kDeviation = ParseMask("###.## ");  // per cent, with its sign
inline constexpr NumericMask kFrequency = ParseMask("####,.### ");
inline constexpr NumericMask kReactance = ParseMask("#####,.### ");
inline constexpr NumericMask kTurnSpacing = ParseMask(" spaziatura ##.## mm");
inline constexpr NumericMask kWireLength = ParseMask("    lunghezza  filo  ###.## mt ");
inline constexpr NumericMask kCoilLength = ParseMask("    lunghezza  Bobina  #### mm ");
inline constexpr NumericMask kLoopSide = ParseMask(" Ant. a telaio quadrato: lato = ###.#");
inline constexpr NumericMask kLoopDiagonal = ParseMask("           Diagonale cm ###.## ");
}  // namespace masks

}  // namespace kalvor
