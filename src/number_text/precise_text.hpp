// A double written with a given precision, as printf's %.*e, %.*f and %.*g write it in the C
// locale, which is also what std::to_chars with a precision promises: the digits correctly
// rounded from the value's exact binary expansion, ties to even.
#pragma once

#include <charconv>

namespace kalvor {

// `value` in [first, last) in `format` (scientific, fixed or general) with `precision` digits
// after the point (significant ones for general); the end of what was written, or nullptr when
// it does not fit.
char* PreciseText(char* first, char* last, double value, std::chars_format format, int precision);

}  // namespace kalvor
