// Checked arithmetic of the calculations: intermediates in double precision, every stored
// result rounded to single precision, and each fault raised as the run-time failure of its
// cause before anything later runs. Operands are checked explicitly, never by the FPU flags.
#pragma once

#include <cmath>
#include <limits>

#include "base/run_time_error.hpp"

namespace kalvor {

// Rounds to single precision; a result outside the single range (or not a number) is a fault.
// A result too small for the single range becomes zero or subnormal, which is no fault.
inline float Store(double value) {
  if (std::isnan(value)) throw RunTimeError(failure::kIllegalFunctionCall);
  const float stored = static_cast<float>(value);
  if (std::isinf(stored)) throw RunTimeError(failure::kOverflow);
  return stored;
}

// Zero divided by zero has no value at all, so it is an invalid operation rather than a
// division by zero (as the floating-point unit classes it).
inline double Divide(double dividend, double divisor) {
  if (std::isnan(dividend) || std::isnan(divisor)) throw RunTimeError(failure::kIllegalFunctionCall);
  if (divisor == 0.0) {
    throw RunTimeError(dividend == 0.0 ? failure::kIllegalFunctionCall : failure::kDivisionByZero);
  }
  const double quotient = dividend / divisor;
  if (std::isinf(quotient)) throw RunTimeError(failure::kOverflow);
  return quotient;
}

inline double SquareRoot(double value) {
  if (value < 0.0 || std::isnan(value)) throw RunTimeError(failure::kIllegalFunctionCall);
  return std::sqrt(value);
}

}  // namespace kalvor
