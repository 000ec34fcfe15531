/*
 * Checks the conversion of single-precision numbers to and from text. NumberToText is compared
 * with a table of print forms, and its output is read back through ParseNumberField to show that
 * the two agree. The input tests turn each parse into an Outcome, a number or a failure message,
 * so that tables can hold both kinds of result: ReadOne yields one field, and ReadAll repeats it
 * until the first failure, which the end of the input also counts as. The last tests drive the
 * character readers directly, for push-back, the end at character 26 and a read limit.
 */
#include "number_text/file_number_text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/run_time_error.hpp"
#include "testing/memory_file_system.hpp"
#include "support/bytes_reader.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using namespace std::string_literals;

using test::ShowBlanks;

// The value of a field, or the failure message it raised.
using Outcome = std::variant<float, std::string>;

// Turns a thrown RunTimeError into a plain value, so that a table can expect a failure just as it
// expects a number. An exception of another type is not caught and fails the test that called.
Outcome ReadOne(CharacterReader& reader) {
  try {
    return ParseNumberField(reader);
  } catch (const RunTimeError& error) {
    // The outcome holds its own string, so it stays valid after the handler has ended and the
    // error object is gone.
    return std::string(error.Message());
  }
}

// Every field of `bytes` up to the first failure, the failure included.
std::vector<Outcome> ReadAll(std::string_view bytes) {
  // One reader serves all the fields: where each field begins depends on what the previous
  // ParseNumberField consumed or gave back.
  test::BytesReader reader(bytes);
  std::vector<Outcome> outcomes;
  // The cap keeps a parser that stops consuming from looping here for ever, since it could return
  // 0 without end and never fail. The inputs below give at most six outcomes.
  for (int fields = 0; fields < 100; ++fields) {
    outcomes.push_back(ReadOne(reader));
    if (std::holds_alternative<std::string>(outcomes.back())) break;
  }
  // The last element is normally a failure. For "300,30\r\n" the list is 300, 30 and the past-end
  // message, so the expected lists have to name the end as well.
  return outcomes;
}

// Comparing two variants checks which alternative each one holds before it checks the contents, so
// one of these messages can never equal a number.
const Outcome kPastEnd = std::string(failure::kInputPastEndOfFile);
const Outcome kOverflow = std::string(failure::kOverflow);
const Outcome kTypeMismatch = std::string(failure::kTypeMismatch);

// ---- Print form ------------------------------------------------------------------------------

struct PrintCase {
  float value;
  const char* expected;  // blanks written as ␣
};

// The form depends on whether the digits fit. 0.0123456 needs seven places after the point and
// stays fixed, while 0.01234567 would need eight and becomes 1.234567E-02. In the same way 9999999
// is written out and 12345678 is not. A blank or the minus sign comes first, and one blank follows
// every number.
TEST(NumberToTextTest, WritesSevenDigitsInFixedOrExponentForm) {
  const PrintCase kCases[] = {
      {300, "␣300␣"},
      {30, "␣30␣"},
      {10, "␣10␣"},
      {0, "␣0␣"},
      {-0.0f, "␣0␣"},  // minus zero is not negative
      {-5, "-5␣"},
      {0.5f, "␣.5␣"},  // no 0 before the point
      {-0.5f, "-.5␣"},
      {0.05f, "␣.05␣"},
      {-0.001f, "-.001␣"},
      {0.45f, "␣.45␣"},
      {1.1f, "␣1.1␣"},
      {123.4567f, "␣123.4567␣"},
      {12.3456789f, "␣12.34568␣"},
      {1.0f / 3, "␣.3333333␣"},
      {2.0f / 3, "␣.6666667␣"},
      {9999999, "␣9999999␣"},
      {1234567.5f, "␣1234568␣"},  // the half goes up
      {12345678, "␣1.234568E+07␣"},
      {10000000, "␣1E+07␣"},
      {1000000, "␣1000000␣"},  // seven digits still fit
      {0.0123456f, "␣.0123456␣"},
      {0.01234567f, "␣1.234567E-02␣"},
      {1.0E-7f, "␣.0000001␣"},
      {1.5E-7f, "␣1.5E-07␣"},
      {1.0E-8f, "␣1E-08␣"},
      {3.4E38f, "␣3.4E+38␣"},
      {-1.0E-45f, "-1.401298E-45␣"},  // the smallest subnormal
      {std::numeric_limits<float>::max(), "␣3.402823E+38␣"},
  };
  for (const PrintCase& c : kCases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong case, each
    // marked with its value.
    EXPECT_EQ(ShowBlanks(NumberToText(c.value)), c.expected) << c.value;
  }
}

// Exact equality is a fair demand here: the longest values, such as 999999.5, have seven digits,
// so the print form drops nothing.
TEST(NumberToTextTest, EveryHalfFromMinus1000ToAMillionReadsBackExactly) {
  int mismatches = 0;
  for (int halves = -2000; halves <= 2000000; ++halves) {
    // The division is exact: 2000000 is below 2^24, so each count of halves fits a single, and
    // halving changes only the exponent.
    const float value = static_cast<float>(halves) / 2;
    // With the line end added, a correct read has to take the leading blank, the number, the
    // trailing blank and both CR and LF, which the Consumed check then confirms.
    const std::string line = NumberToText(value) + "\r\n";
    test::BytesReader reader(line);
    const float read = ParseNumberField(reader);
    // The counter goes up only when the value or the consumed length is wrong, because && stops
    // before it otherwise. The first five mismatches are reported in detail and later ones are
    // just counted, which keeps a broad failure readable.
    if ((read != value || reader.Consumed() != line.size()) && ++mismatches <= 5) {
      ADD_FAILURE() << value << " printed as \"" << line << "\" reads back as " << read << " after "
                    << reader.Consumed() << " of " << line.size() << " bytes";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- Input form: the number in one field -----------------------------------------------------

struct FieldCase {
  // A std::string rather than a char pointer, because one case has a NUL in the middle and its
  // length must survive.
  std::string text;
  Outcome expected;
  const char* reason;
};

// GoogleTest finds this through the namespace of FieldCase and shows the reason as the parameter,
// in place of a dump of the bytes.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.reason; }

class FieldValueTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldValueTest, ReadsTheNumberAtTheStartOfTheField) {
  const FieldCase& c = GetParam();
  test::BytesReader reader(c.text);
  const Outcome outcome = ReadOne(reader);
  // Bits are compared only when a number was both expected and read. Otherwise the variants are
  // compared whole, which catches a number in place of a failure, the reverse, and the wrong
  // message.
  if (const float* value = std::get_if<float>(&outcome); value && std::holds_alternative<float>(c.expected)) {
    // Bit for bit: the nearest single, not merely a close one.
    const float expected = std::get<float>(c.expected);
    // Unlike ==, this also tells 0 from minus zero, so the cases that expect 0 accept only the
    // positive one.
    EXPECT_EQ(std::memcmp(value, &expected, sizeof expected), 0)
        << "\"" << c.text << "\" gave " << *value << ", not " << expected << ": " << c.reason;
  } else {
    EXPECT_EQ(outcome, c.expected) << "\"" << c.text << "\": " << c.reason;
  }
}

// 16777217 is 2^24 + 1, halfway between the singles 16777216 and 16777218, and goes to the even
// one. The long 1.0000000596... lies just above the midpoint of 1 and the next single: a double
// would round it onto that midpoint, and the second rounding would then fall to 1. Values too
// small become 0, while values too large are a failure.
INSTANTIATE_TEST_SUITE_P(
    Decimal, FieldValueTest,
    ::testing::Values(
        FieldCase{" 300 \r\n", 300.0f, "the print form"},
        FieldCase{"1E3", 1000.0f, "an exponent"},
        FieldCase{"-.5", -0.5f, "no digit before the point"},
        FieldCase{"5.", 5.0f, "no digit after the point"},
        FieldCase{"+5", 5.0f, "a plus sign"},
        FieldCase{"1d2", 100.0f, "D, in either case, marks an exponent too"},
        FieldCase{"2.5e-1", 0.25f, "a negative exponent"},
        FieldCase{"1.5E", 1.5f, "an exponent without digits counts as 0"},
        FieldCase{"1.5E+", 1.5f, "an exponent sign without digits"},
        FieldCase{"12abc", 12.0f, "the rest of the field is ignored"},
        FieldCase{"1.2.3", 1.2f, "a second point stops the number"},
        FieldCase{"abc", 0.0f, "no number at the start gives 0"},
        FieldCase{"--5", 0.0f, "a second sign is no number"},
        FieldCase{".", 0.0f, "a point alone is no number"},
        FieldCase{"\r\n", 0.0f, "an empty line"},
        FieldCase{"1\t2", 12.0f, "a TAB inside the field is ignored"},
        FieldCase{"1\0""2"s, 12.0f, "NUL characters are dropped"},
        FieldCase{"0.1", 0.1f, "the nearest single"},
        FieldCase{"16777217", 16777216.0f, "a tie between singles goes to the even one"},
        FieldCase{"1.000000059604644785390625", 1.00000012f,
                  "rounded once, straight to the single: through a double it would give 1"},
        FieldCase{"0000000000000000000000000000000000000000000012", 12.0f, "leading zeros"},
        FieldCase{"0." + std::string(60, '0') + "1E+61", 1.0f, "zeros after the point move the exponent"},
        FieldCase{"1" + std::string(1000, '0') + "E-1000", 1.0f, "a long mantissa is read whole"},
        FieldCase{"3.4028235E38", std::numeric_limits<float>::max(), "the largest single"},
        FieldCase{"1E-50", 0.0f, "below the singles: 0, no failure"},
        FieldCase{"1E-99999999999999999999", 0.0f, "an exponent of any length"},
        FieldCase{"0E999", 0.0f, "zero with a huge exponent is still zero"},
        FieldCase{"1E39", kOverflow, "beyond the single range"},
        FieldCase{"1E400", kOverflow, "beyond the double range"},
        FieldCase{"-1E400", kOverflow, "beyond the double range, negative"},
        FieldCase{"1E99999999999999999999", kOverflow, "an exponent of any length"},
        FieldCase{std::string(1000, '9'), kOverflow, "a thousand digits"}));

// The % cases fix the order of the checks: first the number must fit a double, then the mark
// demands a whole number from -32768 to 32767, and only then is the value narrowed to a single. So
// 1E400% is an overflow, but 1E39%, which a double can hold, is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    HexOctalAndTypeMark, FieldValueTest,
    ::testing::Values(
        FieldCase{"&H1F", 31.0f, "hexadecimal"},
        FieldCase{"&hff", 255.0f, "either case"},
        FieldCase{"&O17", 15.0f, "octal"},
        FieldCase{"&o8", 0.0f, "8 is no octal digit"},
        FieldCase{"&H1.5", 1.0f, "a whole number only: the point stops it"},
        FieldCase{"&H", 0.0f, "no digits"},
        FieldCase{"-&H10", 0.0f, "a sign before & is no number"},
        FieldCase{"&H1000001", 16777216.0f, "rounded to the nearest single"},
        FieldCase{"&H" + std::string(256, 'F'), kOverflow, "2^1024 - 1 is past the doubles"},
        FieldCase{"&H" + std::string(33, 'F'), kOverflow, "2^132 - 1 is past the singles"},
        FieldCase{"&O" + std::string(400, '0') + "1", 1.0f, "leading zeros"},
        FieldCase{"12%", 12.0f, "a whole number with the type mark"},
        FieldCase{"-32768%", -32768.0f, "the 16-bit range, lowest"},
        FieldCase{"32767%", 32767.0f, "the 16-bit range, highest"},
        FieldCase{"5.%", 5.0f, "whole, though written with a point"},
        FieldCase{"&H7FFF%", 32767.0f, "the type mark after hexadecimal"},
        FieldCase{"32768%", kTypeMismatch, "one above the 16-bit range"},
        FieldCase{"-32769%", kTypeMismatch, "one below the 16-bit range"},
        FieldCase{"1.5%", kTypeMismatch, "not a whole number"},
        FieldCase{"1E-500%", kTypeMismatch, "not whole, however small"},
        FieldCase{"1E39%", kTypeMismatch, "the type mark is checked before the value is stored"},
        FieldCase{"1E400%", kOverflow, "past the doubles before the type mark is seen"},
        FieldCase{"abc%", 0.0f, "no number, so no type mark"},
        FieldCase{"12!", 12.0f, "other type marks are just the rest of the field"}));

// ---- Input form: fields in a file ------------------------------------------------------------

TEST(ParseNumberFieldTest, LfAndCrLfFilesReadAlike) {
  // Five numbers and then the end: a line end after the last number does not open a sixth, empty
  // field, and a two-character line end in either order counts once.
  const std::vector<Outcome> expected = {300.0f, 30.0f, 300.0f, 10.0f, 10.0f, kPastEnd};
  EXPECT_EQ(ReadAll(" 300 \r\n 30 \r\n 300 \r\n 10 \r\n 10 \r\n"), expected) << "CR LF";
  EXPECT_EQ(ReadAll(" 300 \n 30 \n 300 \n 10 \n 10 \n"), expected) << "LF alone";
  EXPECT_EQ(ReadAll(" 300 \n\r 30 \n\r 300 \n\r 10 \n\r 10 \n\r"), expected) << "LF CR";
  EXPECT_EQ(ReadAll(" 300 \r 30 \r 300 \r 10 \r 10 \r"), expected) << "CR alone";
  EXPECT_EQ(ReadAll("300\n30\n300\n10\n10"), expected) << "no blanks, no last line end";
}

struct FileCase {
  std::string bytes;
  std::vector<Outcome> expected;
  const char* reason;
};

// An empty field reads as 0, and only an input with nothing left but blanks, or nothing at all,
// raises the past-end failure. The 5 after 1E400 is missing from its list because ReadAll stops at
// the overflow.
TEST(ParseNumberFieldTest, SplitsAFileIntoFields) {
  // Literals such as "\x1a""12" are split because a hexadecimal escape takes every hex digit that
  // follows it. The s suffix keeps the NUL, which a plain literal would lose.
  const FileCase kCases[] = {
      {"", {kPastEnd}, "an empty file"},
      {"   ", {kPastEnd}, "blanks only"},
      {"300,30\r\n", {300.0f, 30.0f, kPastEnd}, "a comma separates fields"},
      {"1 2  3", {1.0f, 2.0f, 3.0f, kPastEnd}, "so do blanks"},
      {"1 , 2", {1.0f, 2.0f, kPastEnd}, "blanks and one comma make one separator"},
      {"1,,2", {1.0f, 0.0f, 2.0f, kPastEnd}, "two commas enclose an empty field"},
      {"1 \r\n\r\n2", {1.0f, 0.0f, 2.0f, kPastEnd}, "a blank line is a field of 0"},
      {"1\n\n2", {1.0f, 0.0f, 2.0f, kPastEnd}, "a blank line with LF alone"},
      {"1 x 2", {1.0f, 0.0f, 2.0f, kPastEnd}, "what follows the blanks starts the next field"},
      {"\0"s, {0.0f, kPastEnd}, "a NUL makes a field, empty"},
      {" 300 \r\n\x1a 30 \r\n", {300.0f, kPastEnd}, "nothing after a character 26 is read"},
      {"12\x1a""34", {12.0f, kPastEnd}, "a character 26 ends a field like the end of the file"},
      {"\x1a""12", {kPastEnd}, "a character 26 first: an empty file"},
      {" 1E400 \r\n 5 \r\n", {kOverflow}, "a failure ends the read"},
  };
  for (const FileCase& c : kCases) {
    EXPECT_EQ(ReadAll(c.bytes), c.expected) << c.reason;
  }
}

TEST(ParseNumberFieldTest, ConsumesTheLineEndButNotTheNextField) {
  const std::string text = " 300 \r\n30 x";
  test::BytesReader reader(text);
  EXPECT_EQ(ParseNumberField(reader), 300.0f);
  EXPECT_EQ(reader.Consumed(), 7u) << "the whole line, CR LF included";
  EXPECT_EQ(ParseNumberField(reader), 30.0f);
  // Blanks may be followed by a comma that belongs to the same separator, so the parser must look
  // at the character after them. Here that is x, which it returns: seven bytes of the first line
  // plus "30 " make ten.
  EXPECT_EQ(reader.Consumed(), 10u) << "the x is given back";
  EXPECT_EQ(reader.Next(), 'x');
}

TEST(FileReaderTest, GivesBackOneCharacterAndStopsAtCharacter26) {
  const std::string text = "ab\x1a""cd";
  test::BytesReader reader(text);
  EXPECT_EQ(reader.Next(), 'a');
  reader.PushBack('a');
  // Pushing a character back also lowers the count, so Consumed tells what is really used up.
  EXPECT_EQ(reader.Consumed(), 0u);
  EXPECT_EQ(reader.Next(), 'a');
  EXPECT_EQ(reader.Next(), 'b');
  EXPECT_EQ(reader.Next(), std::nullopt);
  EXPECT_EQ(reader.Next(), std::nullopt) << "the end stays the end";
  // Character 26 itself counts: a, b and the mark make three.
  EXPECT_EQ(reader.Consumed(), 3u) << "nothing after the character 26 is read";
}

TEST(FileReaderTest, StopsAtItsLimitCountedFromTheStartOfTheFile) {
  const std::string text = "abcdefgh";
  MemoryInputFile file(text);
  // The limit of 5 lies inside the eight characters, so the end seen below comes from the limit
  // and not from the file.
  FileReader reader(file, 5);
  EXPECT_EQ(reader.Next(), 'a');
  EXPECT_EQ(reader.Next(), 'b');
  // Afterwards the file stands just behind the last character handed out, at 2, whatever the
  // reader had fetched beyond it.
  reader.GiveBackReadAhead();
  EXPECT_EQ(file.Position(), 2u);
  std::string rest;
  // The loop ends on the empty optional, not on a character value. Two of the five characters are
  // already used, so three remain.
  for (std::optional<unsigned char> c = reader.Next(); c; c = reader.Next()) rest += static_cast<char>(*c);
  EXPECT_EQ(rest, "cde") << "the limit counts what was given back once only";
  EXPECT_EQ(reader.Next(), std::nullopt) << "the end stays the end";
  reader.GiveBackReadAhead();
  EXPECT_EQ(file.Position(), 5u) << "nothing past the limit is read";
}

}  // namespace
}  // namespace kalvor
