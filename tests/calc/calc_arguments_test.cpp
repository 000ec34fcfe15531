// The numbers of calc's command line and the rows of a sweep: one grammar for every number,
// rounded once to the nearest single, and sweep values worked out in decimal so that decimal
// steps land on TO instead of drifting past it.
#include "calc/calc_arguments.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kalvor::calc {
namespace {

// Compares bit patterns, because == would call 0 and -0 equal. Two absent values are the same; an
// absent and a present one are not.
bool SameSingle(std::optional<float> a, std::optional<float> b) {
  return a.has_value() == b.has_value() && (!a || std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b));
}

// Text must be a number from its first character to its last, and its value zero or a normal
// single: 1e-40 is refused although a subnormal could hold it, while 0e-999 is accepted because
// its digits are zero. The long decimal in the table is the exact value of the single nearest to
// 0.1, so it must give the same bits as 0.1f.
TEST(ParseOptionNumber, TakesDecimalsAndRefusesEverythingElse) {
  struct Case {
    const char* Reason;
    const char* Text;
    std::optional<float> Value;
  } const kCases[] = {
      {"a whole number", "300", 300.0f},
      {"an exponent", "1e3", 1000.0f},
      {"a capital exponent with its sign", "2.5E-1", 0.25f},
      {"a plus sign", "+5", 5.0f},
      {"digits after the point only", ".5", 0.5f},
      {"digits before the point only", "5.", 5.0f},
      {"minus zero stays minus zero", "-0", -0.0f},
      {"a negative value, as the arrow keys reach", "-30.5", -30.5f},
      {"rounded once to the nearest single", "186.206910", 186.20691f},
      {"the largest single", "3.4028235e38", 3.4028235e38f},
      {"many digits still round once", "0.100000001490116119384765625", 0.1f},
      {"an empty value", "", std::nullopt},
      {"a word", "abc", std::nullopt},
      {"a number with a tail", "12abc", std::nullopt},
      {"an exponent without digits", "1e", std::nullopt},
      {"a blank before it", " 5", std::nullopt},
      {"a decimal comma", "1,5", std::nullopt},
      {"a hexadecimal number", "0x10", std::nullopt},
      {"infinity", "inf", std::nullopt},
      {"not a number", "nan", std::nullopt},
      {"beyond the single range", "1e39", std::nullopt},
      {"below the smallest normal single", "1e-40", std::nullopt},
      {"the smallest normal single", "1.1754944e-38", 1.1754944e-38f},
      {"zero in a tiny exponent is still zero", "0e-999", 0.0f},
      {"two signs", "--5", std::nullopt},
      {"a point alone", ".", std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_TRUE(SameSingle(ParseOptionNumber(c.Text), c.Value)) << c.Reason << ": '" << c.Text << "'";
  }
}

// Both kinds of refusal leave Value empty, and OutOfRange tells them apart. The largest single is
// about 3.40282347e38 and the halfway point above it about 3.40282357e38, so 3.4028235e38 still
// rounds down to it while 3.4028236e38 does not.
TEST(ReadOptionNumber, TellsANumberOutOfRangeFromText) {
  struct Case {
    const char* Text;
    bool OutOfRange;
  } const kCases[] = {
      {"1e39", true},   {"-1e39", true}, {"1e400", true}, {"1e-50", true}, {"-1e-40", true},
      {"3.4028236e38", true},  // rounds past the largest single
      {"abc", false},   {"1e", false},   {"inf", false},  {"nan", false},  {"", false},
  };
  for (const Case& c : kCases) {
    const OptionNumber number = ReadOptionNumber(c.Text);
    EXPECT_FALSE(number.Value.has_value()) << c.Text;
    EXPECT_EQ(number.OutOfRange, c.OutOfRange) << c.Text;
  }
}

// Builds the expected rows through the same parser that reads a single option. Each text must be a
// number it accepts, since the result is dereferenced without a check.
std::vector<float> Singles(std::initializer_list<const char*> texts) {
  std::vector<float> values;
  for (const char* text : texts) values.push_back(*ParseOptionNumber(text));
  return values;
}

// Row i is the decimal FROM + i * STEP, rounded only at the end. Adding the single 0.1f ten times
// gives slightly more than 1, which would lose the last row of 0:1:0.1; in decimal the tenth step
// is exactly 1. With a step of 0.3 the row after 0.9 would be 1.2, past TO, so the sweep ends at
// 0.9.
TEST(SweepValues, EachRowIsItsDecimalRoundedOnce) {
  struct Case {
    const char* Reason;
    const char *From, *To, *Step;
    std::vector<float> Values;  // each as the option of its decimal would give it
  } const kCases[] = {
      {"whole steps, both ends included", "1", "4", "1", Singles({"1", "2", "3", "4"})},
      {"tenths land on TO, not past it or short of it", "0", "1", "0.1",
       Singles({"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"})},
      {"downwards with a negative step", "1", "0.5", "-0.1", Singles({"1", "0.9", "0.8", "0.7", "0.6", "0.5"})},
      {"a step that misses TO stops at the last value before it", "0", "1", "0.3", Singles({"0", "0.3", "0.6", "0.9"})},
      {"FROM equal to TO: one row", "5", "5", "2", Singles({"5"})},
      {"FROM equal to TO takes a step of either sign", "5", "5", "-2", Singles({"5"})},
      {"exponent forms", "1e2", "3e2", "1E2", Singles({"100", "200", "300"})},
      {"through zero", "-0.2", "0.2", "0.2", Singles({"-0.2", "0", "0.2"})},
      {"steps finer than the ends", "30", "30.02", "0.01", Singles({"30", "30.01", "30.02"})},
  };
  for (const Case& c : kCases) {
    const std::vector<float> values = SweepValues(c.From, c.To, c.Step);
    // Stops the test on a wrong count, because the loop below indexes both lists by the same i.
    ASSERT_EQ(values.size(), c.Values.size()) << c.Reason;
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_TRUE(SameSingle(values[i], c.Values[i])) << c.Reason << ", row " << i << ": " << values[i];
    }
  }
}

// Both ends count: from 1 to 100000 there are 99999 steps and 100000 rows, just allowed, and so it
// is from 0 to 9999.9 in tenths. Starting at 0 adds one row and is refused. The last sweep would
// take about 1e60 steps, so the limit must hold without the count fitting an integer.
TEST(SweepValues, AtMostAHundredThousandRows) {
  EXPECT_EQ(SweepValues("1", "100000", "1").size(), kMaxSweepRows);
  EXPECT_EQ(SweepValues("0", "9999.9", "0.1").size(), kMaxSweepRows);
  EXPECT_THROW(SweepValues("0", "100000", "1"), UsageError);
  EXPECT_THROW(SweepValues("0", "1e30", "1e-30"), UsageError) << "a count beyond any integer";
}

// The messages are compared whole and quote the texts as typed. A zero step is refused even when
// FROM equals TO, where a nonzero step of either sign would give one row; and 0:1:0.00001 is one
// row over the limit, with 100001.
TEST(SweepValues, RefusesStepsThatNeverArrive) {
  struct Case {
    const char* Reason;
    const char *From, *To, *Step;
    const char* Message;
  } const kCases[] = {
      {"a step of 0", "1", "2", "0", "--sweep: the step is 0"},
      {"a step of 0 in another form", "1", "1", "-0.0e5", "--sweep: the step is 0"},
      {"upwards with a negative step", "1", "2", "-1", "--sweep: a step of -1 never leads from 1 to 2"},
      {"downwards with a positive step", "2", "1", "0.5", "--sweep: a step of 0.5 never leads from 2 to 1"},
      {"a malformed end", "1", "2x", "1", "--sweep: not a number: '2x'"},
      {"a missing step", "1", "2", "", "--sweep: not a number: ''"},
      {"more rows than allowed", "0", "1", "0.00001", "--sweep: '0:1:0.00001' gives more than 100000 rows"},
      {"too many digits to step exactly", "0.1234567890123456789", "1", "0.1",
       "--sweep: '0.1234567890123456789:1:0.1' needs too many digits to step exactly"},
  };
  for (const Case& c : kCases) {
    try {
      SweepValues(c.From, c.To, c.Step);
      // Reached only when nothing was thrown, so a sweep that is wrongly accepted fails here
      // instead of passing unnoticed.
      ADD_FAILURE() << c.Reason << ": accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.Message, c.Message) << c.Reason;
    }
  }
}

}  // namespace
}  // namespace kalvor::calc
