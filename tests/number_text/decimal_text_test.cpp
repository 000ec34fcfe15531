#include "number_text/decimal_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kalvor {
namespace {

struct ScanCase {
  std::string_view Text;
  bool Read;  // false: the text is refused
  bool Negative;
  std::string_view Whole, Fraction;
  long Exponent;
  std::string_view Why;
};

constexpr ScanCase kScanCases[] = {
    {"250", true, false, "250", "", 0, "digits alone"},
    {"-12.50e-3", true, true, "12", "50", -3, "every part, the zeros kept for the reader"},
    {"+.5", true, false, "", "5", 0, "a fraction without whole digits"},
    {"7.", true, false, "7", "", 0, "whole digits without a fraction"},
    {"1E+07", true, false, "1", "", 7, "a capital E and a signed exponent"},
    {"1e999999999999", true, false, "1", "", DecimalText::kExponentCap, "a long exponent held at the cap"},
    {"1e-999999999999", true, false, "1", "", -DecimalText::kExponentCap, "and a negative one"},
    {"", false, false, "", "", 0, "nothing"},
    {"-", false, false, "", "", 0, "a sign alone"},
    {".", false, false, "", "", 0, "a point alone"},
    {"1e", false, false, "", "", 0, "an exponent without digits"},
    {"1e+", false, false, "", "", 0, "a signed exponent without digits"},
    {"1e+x", false, false, "", "", 0, "anything else after the sign"},
    {"3oo", false, false, "", "", 0, "letters after the digits"},
    {" 1", false, false, "", "", 0, "a blank before: the whole text is the number"},
    {"1 ", false, false, "", "", 0, "or after it"},
    {"1.2.3", false, false, "", "", 0, "a second point"},
    {"0x10", false, false, "", "", 0, "no other radix"},
};

TEST(ScanDecimal, TakesTheWholeTextByOneGrammar) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(std::string(c.Text) + ": " + std::string(c.Why));
    const std::optional<DecimalText> scanned = ScanDecimal(c.Text);
    ASSERT_EQ(scanned.has_value(), c.Read);
    if (!scanned) continue;
    EXPECT_EQ(scanned->Negative, c.Negative);
    EXPECT_EQ(scanned->Whole, c.Whole);
    EXPECT_EQ(scanned->Fraction, c.Fraction);
    EXPECT_EQ(scanned->Exponent, c.Exponent);
  }
}

}  // namespace
}  // namespace kalvor
