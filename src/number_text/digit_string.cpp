#include "number_text/digit_string.hpp"

#include "number_text/precise_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kalvor {

namespace {

constexpr int kSignificantDigits = 16;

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
  const char* const written =
      PreciseText(text.data(), text.data() + text.size(), magnitude, std::chars_format::scientific, count - 1);
  // d.ddd...e±XX, whatever the program's locale.
  const char* const first = text.data();
  const char* const end = written != nullptr ? written : first;
  const char* exponent = std::find(first, end, 'e');
  if (exponent == end) {
    digits.fill('0');  // reads as zero
    return 0;
  }
  digits[0] = text[0];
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

}  // namespace kalvor
