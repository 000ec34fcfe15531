#include "pc_console/numeric_formats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kalvor {

namespace {

// The % forms give up on the plain layout beyond this many digits; such a value goes straight
// to the exponent form.
constexpr int kMostPlainDigits = 64;

// Digit `index` of the digit string (0 is the first), 0 beyond either end.
char DigitAt(const DigitString& digits, long long index) {
  if (index < 0 || index >= digits.Count) return '0';
  return digits.Digits[static_cast<std::size_t>(index)];
}

// The % exponent form: one integer position is kept for the sign, the others hold the mantissa.
std::string ExponentField(const NumericMask& mask, const DigitString& exact, bool negative) {
  const int mantissaDigits = mask.IntegerPositions - 1;
  const int decimals = mask.HasPoint ? mask.DecimalPositions : 0;
  const DigitString rounded = RoundToDigits(exact, mantissaDigits + decimals);
  std::string field = negative ? "%-" : "% ";
  for (int i = 0; i < mantissaDigits; ++i) field += DigitAt(rounded, i);
  if (mask.HasPoint) {
    field += '.';
    for (int i = 0; i < decimals; ++i) field += DigitAt(rounded, mantissaDigits + i);
  }
  field += ExponentText(rounded.PointPosition - mantissaDigits);
  return field;
}

std::string NonFiniteField(float value) {
  if (std::isnan(value)) return "% NAN";
  return value < 0 ? "%-INF" : "% INF";
}

}  // namespace

std::string FormatMasked(const NumericMask& mask, float value) {
  std::string text(mask.Prefix);
  if (!std::isfinite(value)) return text + NonFiniteField(value) + std::string(mask.Suffix);

  // The sign follows the value itself: a negative value that rounds to zero keeps its minus.
  const bool negative = value < 0;
  const DigitString exact = DigitStringOf(value);
  const int integerPositions = mask.IntegerPositions;
  const int decimals = mask.HasPoint ? mask.DecimalPositions : 0;

  std::string field;
  if (static_cast<long long>(exact.PointPosition) + decimals > kMostPlainDigits) {
    field = ExponentField(mask, exact, negative);
  } else {
    const DigitString rounded = RoundToDigits(exact, exact.PointPosition + decimals);
    const int integerDigits = std::max(rounded.PointPosition, 0);

    std::string number;  // the sign, the integer digits and the decimal part, without padding
    if (negative) number += '-';
    for (int i = 0; i < integerDigits; ++i) {
      if (mask.Grouping && i > 0 && (integerDigits - i) % 3 == 0) number += ',';
      number += DigitAt(rounded, i);
    }
    const int needed = static_cast<int>(number.size());
    if (mask.HasPoint) {
      number += '.';
      for (int i = 0; i < decimals; ++i) number += DigitAt(rounded, rounded.PointPosition + i);
    }

    if (needed <= integerPositions) {
      int blanks = integerPositions - needed;
      const bool leadingZero = integerDigits == 0 && needed < integerPositions;
      if (leadingZero) --blanks;
      field.assign(static_cast<std::size_t>(blanks), ' ');
      if (leadingZero) number.insert(negative ? 1 : 0, 1, '0');
      field += number;
    } else if (needed - integerPositions <= 4) {
      field = "%" + number;
    } else {
      field = ExponentField(mask, exact, negative);
    }
  }
  return text + field + std::string(mask.Suffix);
}

}  // namespace kalvor
