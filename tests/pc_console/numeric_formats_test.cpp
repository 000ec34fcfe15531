#include "pc_console/numeric_formats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using test::ShowBlanks;

struct MaskCase {
  const char* mask;
  float value;
  const char* expected;  // blanks written as ␣
  const char* reason;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.reason; }

class MaskedFormTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedFormTest, GivesTheMaskedText) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(ShowBlanks(FormatMasked(ParseMask(c.mask), c.value)), c.expected)
      << "mask \"" << c.mask << "\", value " << c.value << ": " << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, MaskedFormTest,
    ::testing::Values(
        MaskCase{"####", 300, "␣300", "right-aligned"},
        MaskCase{"####", 30.5f, "␣␣31", "30.5 is stored exactly: the half goes up"},
        MaskCase{"####", 0, "␣␣␣0", "zero shows its 0"},
        MaskCase{"####", -0.0f, "␣␣␣0", "minus zero is not negative"},
        MaskCase{"####", -12, "␣-12", "the sign takes a position"},
        MaskCase{"####", 1234, "1234", "an exact fit uses every position"},
        MaskCase{"####", -1234, "%-1234", "one position short: % and the whole number"},
        MaskCase{"####", 12345, "%12345", "one digit too many"},
        MaskCase{"####", 9999.5f, "%10000", "rounding adds a digit"},
        MaskCase{"####", -0.4f, "␣␣-0", "the sign follows the value, not the rounded zero"},
        MaskCase{"####", -2.5f, "␣␣-3", "halves go away from zero"},
        MaskCase{"####", -1234567.4f, "%-1234567", "four characters too wide: still written in full"},
        MaskCase{"####", -12345678, "%-123E+05", "five characters too wide: exponent form"},
        MaskCase{"####", 123456789.0f, "%␣123E+06", "a blank stands for the sign"},
        MaskCase{"####", -123456789.0f, "%-123E+06", "negative exponent form"},
        MaskCase{"####", 3.4E38f, "%␣340E+36", "the largest singles"},
        MaskCase{"    lunghezza  Bobina  #### mm ", 45, "␣␣␣␣lunghezza␣␣Bobina␣␣␣␣45␣mm␣",
                 "prefix and suffix kept as they stand"}));

INSTANTIATE_TEST_SUITE_P(
    Decimals, MaskedFormTest,
    ::testing::Values(
        MaskCase{"####.#", 30, "␣␣30.0", "decimals filled with 0"},
        MaskCase{"####.#", 0, "␣␣␣0.0", "a 0 before the point"},
        MaskCase{"####.#", 0.04f, "␣␣␣0.0", "rounds down to zero"},
        MaskCase{"####.#", 0.05f, "␣␣␣0.1", "0.05 is stored just above the half"},
        MaskCase{"####.#", -0.04f, "␣␣-0.0", "a negative zero result keeps its sign"},
        MaskCase{"####.#", -999.96f, "%-1000.0", "rounding and the sign overflow the field"},
        MaskCase{"##.##", 0, "␣0.00", "zero"},
        MaskCase{"##.##", 0.5f, "␣0.50", "0 before the point"},
        MaskCase{"##.##", -0.5f, "-0.50", "sign and 0 fill the integer positions"},
        MaskCase{"##.##", 9.996f, "10.00", "rounding adds a digit, still fits"},
        MaskCase{"##.##", 99.996f, "%100.00", "rounding adds a digit that does not fit"},
        MaskCase{"##.##", 2.675f, "␣2.67", "2.675 is stored as 2.6749999523"},
        MaskCase{"##.##", 0.125f, "␣0.13", "an exact half goes up"},
        MaskCase{"##.##", -0.004f, "-0.00", "the sign of a value that rounds to zero"},
        MaskCase{"##.##", -123456.7f, "%-1.23E+05", "exponent form with decimals"},
        MaskCase{"###.##", 12.345f, "␣12.35", "12.345 is stored just above the half"},
        MaskCase{"###.##", 1.0E-20f, "␣␣0.00", "a tiny value is zero"},
        MaskCase{"###.#", -99.99f, "%-100.0", "rounding and the sign overflow the field"},
        MaskCase{".##", 0.5f, ".50", "no integer positions: no 0 fits"},
        MaskCase{"#.##", -0.5f, "-.50", "the sign fills the one position: no 0"},
        MaskCase{"Ant.##", 3, "Ant%3.00", "a field may start at a point right before #"},
        MaskCase{"##. mm", 7, "␣7.␣mm", "a point with no # after it is literal"},
        MaskCase{" spaziatura ##.## mm", 1.234f, "␣spaziatura␣␣1.23␣mm", "prefix and suffix"},
        MaskCase{"    lunghezza  filo  ###.## mt ", 12.5f, "␣␣␣␣lunghezza␣␣filo␣␣␣12.50␣mt␣",
                 "prefix and suffix"},
        MaskCase{" Ant. a telaio quadrato: lato = ###.#", 88.88f,
                 "␣Ant.␣a␣telaio␣quadrato:␣lato␣=␣␣88.9", "the point of Ant. is literal"},
        MaskCase{"           Diagonale cm ###.## ", 125.7f, "␣␣␣␣␣␣␣␣␣␣␣Diagonale␣cm␣125.70␣",
                 "an exact fit after the prefix"}));

INSTANTIATE_TEST_SUITE_P(
    Grouping, MaskedFormTest,
    ::testing::Values(
        MaskCase{"######,.### ", 12.3456f, "␣␣␣␣␣12.346␣", "no group needed"},
        MaskCase{"######,.### ", 1234.5f, "␣␣1,234.500␣", "one comma"},
        MaskCase{"######,.### ", -1234.5f, "␣-1,234.500␣", "the sign before the first group"},
        MaskCase{"######,.### ", 999.9995f, "␣␣1,000.000␣", "rounding opens a new group"},
        MaskCase{"######,.### ", 1234567.8f, "%1,234,567.750␣", "stored as 1234567.75"},
        MaskCase{"######,.### ", 1.0E9f, "%␣100000.000E+04␣", "the mantissa is never grouped"},
        MaskCase{"######,.### ", 3.4E38f, "%␣339999.995E+33␣", "the digits of the stored value"},
        MaskCase{"####,.### ", 0, "␣␣␣␣0.000␣", "zero"},
        MaskCase{"####,.### ", 12345.6f, "%12,345.600␣", "one character too wide"},
        MaskCase{"####,.### ", 12345678, "%␣1234.568E+04␣", "five characters too wide"},
        MaskCase{"#####,.### ", 0.0123f, "␣␣␣␣␣0.012␣", "leading zeros of the decimals"},
        MaskCase{"#####,.### ", 12345678, "%12,345,678.000␣", "four characters too wide"},
        MaskCase{"#####,.### ", 100000000, "%␣10000.000E+04␣", "five characters too wide"}));

INSTANTIATE_TEST_SUITE_P(
    UnusualMasks, MaskedFormTest,
    ::testing::Values(
        MaskCase{"#.#################################################################", 0.5f,
                 "%␣.50000000000000000000000000000000000000000000000000000000000000000E+00",
                 "more than 64 digits: the exponent form straight away"},
        MaskCase{"##################", 16777217.0f, "␣␣␣␣␣␣␣␣␣␣16777216", "a single holds 24 bits"},
        MaskCase{"#.################", 1.0f / 3, "0.3333333432674408", "16 digits, then zeros"},
        MaskCase{"#.##################", 1.0f / 3, "0.333333343267440800",
                 "the digit string stops after 16 digits"}));

TEST(MaskedFieldTest, KeepsTheFieldWidthForEveryValueThatFits) {
  // The panel writes fields over each other in fixed cells: a plain field is always as wide as
  // the mask says, whatever its value.
  constexpr NumericMask kMasks[] = {masks::kWhole,     masks::kOneDecimal, masks::kInductance,
                                    masks::kFrequency, masks::kReactance,  masks::kTurnSpacing};
  for (const NumericMask& mask : kMasks) {
    const std::size_t width = mask.Prefix.size() + static_cast<std::size_t>(mask.IntegerPositions) +
                              (mask.HasPoint ? 1u + static_cast<std::size_t>(mask.DecimalPositions) : 0u) +
                              mask.Suffix.size();
    for (float value = -9.75f; value < 100; value += 0.125f) {
      EXPECT_EQ(FormatMasked(mask, value).size(), width) << value;
    }
  }
}

TEST(MaskedFieldTest, NonFiniteValuesTakeTheOverflowMark) {
  EXPECT_EQ(FormatMasked(masks::kWhole, std::numeric_limits<float>::infinity()), "% INF");
  EXPECT_EQ(FormatMasked(masks::kTurnSpacing, -std::numeric_limits<float>::infinity()),
            " spaziatura %-INF mm");
  EXPECT_EQ(FormatMasked(masks::kWhole, std::numeric_limits<float>::quiet_NaN()), "% NAN");
}

struct MaskPartsCase {
  NumericMask mask;
  std::string_view prefix;
  int integerPositions;
  int decimalPositions;
  bool point;
  bool grouping;
  std::string_view suffix;
};

TEST(ParseMaskTest, SplitsTheMasksInUseIntoTheirParts) {
  constexpr MaskPartsCase kCases[] = {
      {masks::kWhole, "", 4, 0, false, false, ""},
      {masks::kOneDecimal, "", 4, 1, true, false, ""},
      {ParseMask("##.##"), "", 2, 2, true, false, ""},
      {ParseMask("###.##"), "", 3, 2, true, false, ""},
      {ParseMask("###.#"), "", 3, 1, true, false, ""},
      {masks::kFrequency, "", 5, 3, true, true, " "},
      {masks::kReactance, "", 6, 3, true, true, " "},
      {masks::kInductance, "", 7, 3, true, true, " "},
      {masks::kTurnSpacing, " spaziatura ", 2, 2, true, false, " mm"},
      {masks::kWireLength, "    lunghezza  filo  ", 3, 2, true, false, " mt "},
      {masks::kCoilLength, "    lunghezza  Bobina  ", 4, 0, false, false, " mm "},
      {masks::kLoopSide, " Ant. a telaio quadrato: lato = ", 3, 1, true, false, ""},
      {masks::kLoopDiagonal, "           Diagonale cm ", 3, 2, true, false, " "},
      {ParseMask("x.#y"), "x", 0, 1, true, false, "y"},  // a field may start at its point
      {ParseMask("##."), "", 2, 0, false, false, "."},   // a bare point is literal
      {ParseMask("no field"), "no field", 0, 0, false, false, ""},
  };
  for (const MaskPartsCase& c : kCases) {
    SCOPED_TRACE(std::string(c.prefix) + "|" + std::string(c.suffix));
    EXPECT_EQ(c.mask.Prefix, c.prefix);
    EXPECT_EQ(c.mask.IntegerPositions, c.integerPositions);
    EXPECT_EQ(c.mask.DecimalPositions, c.decimalPositions);
    EXPECT_EQ(c.mask.HasPoint, c.point);
    EXPECT_EQ(c.mask.Grouping, c.grouping);
    EXPECT_EQ(c.mask.Suffix, c.suffix);
  }
}

struct DigitCase {
  float value;
  std::string_view digits;
  int pointPosition;
  const char* reason;
};

TEST(DigitStringTest, IsTheExactValueRoundedTo16Digits) {
  constexpr DigitCase kCases[] = {
      {0, "", 0, "zero has no digits"},
      {300, "3", 3, "trailing zeros removed"},
      {-2.5f, "25", 1, "the sign is apart from the digits"},
      {2.675f, "2674999952316284", 1, "the stored value, not the written one"},
      {0.05f, "5000000074505806", -1, "a point position below 1"},
      {3.4E38f, "3399999952144364", 39, "the largest singles"},
      {1.0E-45f, "1401298464324817", -44, "the smallest subnormal"},
      // 1001 / 2^20 is exactly 0.00095462799072265625: a half at the 17th digit goes up.
      {1001.0f / 1048576, "9546279907226563", -3, "an exact half in the 17th digit"},
  };
  for (const DigitCase& c : kCases) {
    const DigitString digits = DigitStringOf(c.value);
    EXPECT_EQ(digits.Text(), c.digits) << c.reason;
    EXPECT_EQ(digits.PointPosition, c.pointPosition) << c.reason;
  }
}

DigitString Digits(std::string_view digits, int pointPosition) {
  DigitString result;
  std::copy(digits.begin(), digits.end(), result.Digits.begin());
  result.Count = static_cast<int>(digits.size());
  result.PointPosition = pointPosition;
  return result;
}

struct RoundCase {
  DigitString input;
  int count;
  std::string_view digits;
  int pointPosition;
  const char* reason;
};

TEST(RoundToDigitsTest, LooksOnlyAtTheFirstDroppedDigit) {
  const RoundCase kCases[] = {
      {Digits("125", 0), 2, "13", 0, "a half goes up"},
      {Digits("12499", 0), 2, "12", 0, "only the first dropped digit counts"},
      {Digits("9996", 1), 3, "1", 2, "a carry out of the first digit"},
      {Digits("1995", 2), 3, "2", 2, "the carry leaves trailing zeros, removed"},
      {Digits("5", 0), 0, "1", 1, "no digits kept: 1 when the first digit is 5 or more"},
      {Digits("49", 0), 0, "", 0, "no digits kept: zero below 5"},
      {Digits("9", 5), -1, "", 0, "a negative count is zero"},
      {Digits("123", 3), 7, "123", 3, "nothing to drop"},
      {Digits("", 0), 3, "", 0, "zero stays zero"},
  };
  for (const RoundCase& c : kCases) {
    const DigitString rounded = RoundToDigits(c.input, c.count);
    EXPECT_EQ(rounded.Text(), c.digits) << c.reason;
    EXPECT_EQ(rounded.PointPosition, c.pointPosition) << c.reason;
  }
}

}  // namespace
}  // namespace kalvor
