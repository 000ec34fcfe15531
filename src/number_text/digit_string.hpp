// The decimal digits every text form of a number starts from: a single's exact value rounded to
// 16 significant digits, the one rounding rule, and the exponent that ends each exponent form.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// The significant decimal digits of a magnitude, d1 d2 ... dn without trailing zeros (none for
// zero), and its point position P: the magnitude is 0.d1d2...dn times 10^P. Every text form of a
// number starts from one of these.
struct DigitString {
  static constexpr int kMostDigits = 16;

  std::array<char, kMostDigits> Digits{};  // '1' to '9' first, only the first Count in use
  int Count = 0;                           // 0 for zero
  int PointPosition = 0;                   // 0 for zero

  bool IsZero() const { return Count == 0; }
  std::string_view Text() const { return {Digits.data(), static_cast<std::size_t>(Count)}; }
};

// The exact value of |value| rounded to 16 significant digits. `value` must be finite.
DigitString DigitStringOf(float value);

// The one rounding rule: keep `count` digits and round up when the first dropped digit is 5 or
// more (so halves go away from zero), carrying leftwards; a count of 0 leaves 1 or zero, a
// negative count zero.
DigitString RoundToDigits(const DigitString& digits, int count);

// The exponent that ends every exponent form, on the screen and in the file: "E", the sign and
// at least two digits ("E+05", "E-12").
std::string ExponentText(int exponent);

}  // namespace kalvor
