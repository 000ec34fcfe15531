#include "console/numeric_formats.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kalvor {

namespace {

constexpr int kSignificantDigits = 16;

// The % forms give up on the plain layout beyond this many digits; such a value goes straight
// to the exponent form.
constexpr int kMostPlainDigits = 64;

// A single's exact decimal expansion has at most 112 significant digits, so 120 show all of it:
// the 17th digit then decides the 16-digit rounding exactly, halves included.
constexpr int kExactDigits = 120;

void DropTrailingZeros(DigitString& digits) {
  while (!digits.Digits.empty() && digits.Digits.back() == '0') digits.Digits.pop_back();
  if (digits.Digits.empty()) digits.PointPosition = 0;
}

// Digit `index` of the digit string (0 is the first), 0 beyond either end.
char DigitAt(const DigitString& digits, long long index) {
  if (index < 0 || index >= static_cast<long long>(digits.Digits.size())) return '0';
  return digits.Digits[static_cast<std::size_t>(index)];
}

// "E", the sign and at least two digits of the exponent.
std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "E-" : "E+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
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

DigitString DigitStringOf(float value) {
  DigitString result;
  if (value == 0 || !std::isfinite(value)) return result;
  // to_chars rather than printf: the C library's point character follows the locale.
  std::array<char, kExactDigits + 16> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(),
                                          std::fabs(static_cast<double>(value)),
                                          std::chars_format::scientific, kExactDigits - 1);
  if (error != std::errc()) return result;
  const char* exponent = std::find(text.data(), end, 'e');
  if (exponent == end) return result;
  for (const char* c = text.data(); c != exponent; ++c) {
    if (*c >= '0' && *c <= '9') result.Digits += *c;
  }
  int power = 0;
  std::from_chars(exponent + 1 + (exponent[1] == '+'), end, power);
  result.PointPosition = power + 1;
  return RoundToDigits(result, kSignificantDigits);
}

DigitString RoundToDigits(const DigitString& digits, int count) {
  DigitString result;
  if (digits.IsZero() || count < 0) return result;
  result.PointPosition = digits.PointPosition;
  const auto kept = static_cast<std::size_t>(count);
  if (kept >= digits.Digits.size()) {
    result.Digits = digits.Digits;
    DropTrailingZeros(result);
    return result;
  }
  result.Digits = digits.Digits.substr(0, kept);
  if (digits.Digits[kept] >= '5') {
    // Nines that overflow are dropped; they would be trailing zeros anyway.
    while (!result.Digits.empty() && result.Digits.back() == '9') result.Digits.pop_back();
    if (result.Digits.empty()) {
      result.Digits = "1";
      ++result.PointPosition;
    } else {
      ++result.Digits.back();
    }
  }
  DropTrailingZeros(result);
  return result;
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
