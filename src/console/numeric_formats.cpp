#include "console/numeric_formats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kalvor {

namespace {

constexpr int kSignificantDigits = 16;

// The % forms give up on the plain layout beyond this many digits; such a value goes straight
// to the exponent form.
constexpr int kMostPlainDigits = 64;

// A single's exact decimal expansion has at most 112 significant digits, so 120 show all of it:
// the 17th digit then decides the 16-digit rounding exactly, halves included.
constexpr int kExactDigits = 120;

// 25 correctly rounded digits decide the 16-digit rounding just as well, except when they end
// in 5 and eight zeros: the exact value may then lie a little below that half.
constexpr int kQuickDigits = 25;

// The first `count` significant digits of `magnitude` (non-zero, finite), correctly rounded,
// into `digits`; returns the power of ten of the first one.
int ScientificDigits(double magnitude, int count, std::array<char, kExactDigits>& digits) {
  std::array<char, kExactDigits + 16> text;
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                          std::chars_format::scientific, count - 1);
  // to_chars writes d.ddd...e±XX whatever the locale.
  const char* exponent = error == std::errc() ? std::find(text.data(), end, 'e') : end;
  if (exponent == end) {
    digits.fill('0');  // reads as zero
    return 0;
  }
  digits[0] = text[0];
  const char* const first = text.data();
  if (count > 1) std::copy(first + 2, exponent, digits.data() + 1);
  int power = 0;
  std::from_chars(exponent + 1 + (exponent[1] == '+'), end, power);
  return power;
}

// The rounding rule over any run of digits whose first is not 0.
DigitString RoundDigits(const char* digits, int available, int pointPosition, int count) {
  DigitString result;
  if (available <= 0 || count < 0) return result;
  int kept = std::min({count, available, DigitString::kMostDigits});
  const bool up = count < available && digits[count] >= '5';
  if (up) {
    // Nines that overflow are dropped; they would be trailing zeros anyway.
    while (kept > 0 && digits[kept - 1] == '9') --kept;
    if (kept == 0) {
      result.Digits[0] = '1';
      result.Count = 1;
      result.PointPosition = pointPosition + 1;
      return result;
    }
  }
  std::copy(digits, digits + kept, result.Digits.data());
  if (up) ++result.Digits[static_cast<std::size_t>(kept - 1)];
  while (kept > 0 && result.Digits[static_cast<std::size_t>(kept - 1)] == '0') --kept;
  result.Count = kept;
  result.PointPosition = kept == 0 ? 0 : pointPosition;
  return result;
}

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

std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "E-" : "E+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

DigitString DigitStringOf(float value) {
  if (value == 0 || !std::isfinite(value)) return {};
  const double magnitude = std::fabs(static_cast<double>(value));
  std::array<char, kExactDigits> digits;
  int available = kQuickDigits;
  int power = ScientificDigits(magnitude, available, digits);
  if (std::string_view(digits.data() + kSignificantDigits, kQuickDigits - kSignificantDigits) == "500000000") {
    available = kExactDigits;
    power = ScientificDigits(magnitude, available, digits);
  }
  return RoundDigits(digits.data(), available, power + 1, kSignificantDigits);
}

DigitString RoundToDigits(const DigitString& digits, int count) {
  return RoundDigits(digits.Digits.data(), digits.Count, digits.PointPosition, count);
}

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
