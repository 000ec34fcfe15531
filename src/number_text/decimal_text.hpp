// The text of a decimal number as a command line writes it: an optional sign, digits with an
// optional point between them, and an optional exponent (e or E, its own optional sign and
// digits), the whole of the text. Scanned only: each reader turns the digits into its own
// kind of number.
#pragma once

#include <optional>
#include <string_view>

namespace kalvor {

struct DecimalText {
  // Past this the value is 0 or out of range whatever the digits: far beyond a single or a
  // double, and a long run of exponent digits cannot overflow the count.
  static constexpr long kExponentCap = 100'000;

  bool Negative = false;
  std::string_view Whole;     // the digits before the point
  std::string_view Fraction;  // the digits after it
  long Exponent = 0;          // the exponent as written, within ±kExponentCap
};

// `text` scanned; nothing when it does not follow the grammar (no digit at all, an exponent
// without digits, anything after the number).
std::optional<DecimalText> ScanDecimal(std::string_view text);

}  // namespace kalvor
