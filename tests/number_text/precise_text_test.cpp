#include "number_text/precise_text.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

namespace kalvor {
namespace {

std::string Precise(double value, std::chars_format format, int precision) {
  char text[400];
  const char* const end = PreciseText(text, text + sizeof text, value, format, precision);
  return end == nullptr ? "(did not fit)" : std::string(text, static_cast<std::size_t>(end - text));
}

struct Case {
  double Value;
  std::chars_format Format;
  int Precision;
  const char* Text;
  const char* Why;
};

constexpr std::chars_format kFixed = std::chars_format::fixed;
constexpr std::chars_format kScientific = std::chars_format::scientific;
constexpr std::chars_format kGeneral = std::chars_format::general;

// The answers are the exact expansions rounded by hand; each row is a way a converter that
// rounds its own shortest digits, or works in doubles, goes wrong.
constexpr Case kCases[] = {
    {2.675, kFixed, 2, "2.67", "2.675 is 2.67499999... in binary: no rounding of the shortest digits"},
    {0.125, kFixed, 2, "0.12", "an exact half goes to the even digit"},
    {0.375, kFixed, 2, "0.38", "and up when that is the even one"},
    {2.5, kFixed, 0, "2", "a half to even with no decimals"},
    {9.5, kScientific, 0, "1e+01", "rounding up carries into a new power of ten"},
    {0.15, kFixed, 1, "0.1", "0.15 lies below its half"},
    {1e23, kGeneral, 17, "9.9999999999999992e+22", "the double nearest 10^23 lies below it"},
    {0.1, kFixed, 30, "0.100000000000000005551115123126", "digits past the seventeenth are exact"},
    {1.0 / 3.0, kScientific, 20, "3.33333333333333314830e-01", "the same in scientific form"},
    {5e-324, kScientific, 3, "4.941e-324", "the smallest subnormal"},
    {DBL_MAX, kScientific, 16, "1.7976931348623157e+308", "the largest double"},
    {1e22, kFixed, 0, "10000000000000000000000", "a fixed text of 23 digits"},
    {123456.0, kGeneral, 3, "1.23e+05", "general goes scientific past its precision"},
    {0.0001, kGeneral, 3, "0.0001", "and stays fixed down to 10^-4"},
    {1e-5, kGeneral, 3, "1e-05", "but not below"},
    {-0.0, kFixed, 1, "-0.0", "the sign of zero is kept"},
};

TEST(PreciseTextTest, RoundsTheExactBinaryValue) {
  for (const Case& c : kCases) EXPECT_EQ(Precise(c.Value, c.Format, c.Precision), c.Text) << c.Why;
}

TEST(PreciseTextTest, SaysWhenTheTextDoesNotFit) {
  char text[8];
  EXPECT_EQ(PreciseText(text, text + sizeof text, 12345678.0, kFixed, 0), text + 8);  // no room for a zero is needed
  EXPECT_EQ(PreciseText(text, text + sizeof text, 123456789.0, kFixed, 0), nullptr);
  EXPECT_EQ(PreciseText(text, text + sizeof text, 0.1, kScientific, 10), nullptr);
}

// The other of the two converters the builds use, as the reference for many values: the C
// library's printf where the program formats with to_chars, and to_chars where it formats
// with printf (the web build).
std::string Reference(double value, std::chars_format format, int precision) {
  char text[400];
#if defined(__wasi__)
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format, precision);
  return std::string(text, result.ptr);
#else
  const char* const pattern = format == kScientific ? "%.*e" : format == kFixed ? "%.*f" : "%.*g";
  const int written = std::snprintf(text, sizeof text, pattern, precision, value);
  return std::string(text, static_cast<std::size_t>(written));
#endif
}

TEST(PreciseTextTest, AgreesWithTheOtherConverterOverManyValues) {
  std::mt19937_64 random(20270104);
  for (int i = 0; i < 20000; ++i) {
    // Any bit pattern but NaN and infinity: every exponent, subnormals too.
    std::uint64_t bits = random();
    if ((bits >> 52 & 0x7FF) == 0x7FF) bits ^= std::uint64_t{1} << 62;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    const int precision = static_cast<int>(random() % 120);
    EXPECT_EQ(Precise(value, kScientific, precision), Reference(value, kScientific, precision)) << bits;
    EXPECT_EQ(Precise(value, kGeneral, precision % 20), Reference(value, kGeneral, precision % 20)) << bits;
    // Fixed texts of values near the panel's: 10^-12 to 10^12.
    const double near = std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, static_cast<int>(random() % 80) - 40);
    EXPECT_EQ(Precise(near, kFixed, precision % 40), Reference(near, kFixed, precision % 40)) << bits;
  }
}

}  // namespace
}  // namespace kalvor
