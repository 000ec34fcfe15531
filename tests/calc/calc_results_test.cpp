// What `kalvor2 calc` prints is the panel's own arithmetic: every row of the published table
// of results reads back to the same singles bit for bit in CSV and JSON, and to them rounded
// to the panel's digits in text; and over random
// designs reached by the keys, calc prints exactly the results the panel computed and shows.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "calc/calc_command.hpp"
#include "pc_console/numeric_formats.hpp"
#include "core/accuracy.hpp"
#include "core/coil_calc.hpp"
#include "testing/memory_file_system.hpp"
#include "support/calc_output.hpp"
#include "support/published_results.hpp"
#include "support/scripted_run.hpp"

namespace kalvor {
namespace {

using test::CalcCells;

struct CalcRun {
  int Status;
  std::string Out, Err;
};

CalcRun Calc(const std::vector<std::string>& arguments) {
  calc::StringOutput out, err;
  MemoryFileSystem files;
  const int status = calc::RunCalc(arguments, files, out, err);
  return {status, out.Text, err.Text};
}

// The shortest digits of a single, as a script would pass it.
std::string Digits(float value) {
  // Without a precision, to_chars writes the fewest digits that read back to the same single,
  // which always fit in 32 characters. It adds no terminating zero, so the string is built up to
  // the returned end.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Describe(const std::optional<float>& value) {
  if (!value) return "absent";
  std::ostringstream text;
  // The bits stand beside the digits so that a mismatch can be traced to the exact single.
  text << Digits(*value) << " (0x" << std::hex << std::bit_cast<std::uint32_t>(*value) << ")";
  return text.str();
}

// The text format rounds a number for a person: to the places the panel shows it with (the
// inductance and the frequencies to 0.001, the spacing and the wire to 0.01, ...), the design's
// own values and the figures the panel does not show to six significant digits.
int PanelDecimals(const std::string& field) {
  static const std::map<std::string, int> kDecimals = {
      {"inductance_uH", 3},     {"f_min_MHz", 3},     {"f_max_MHz", 3},  {"reactance_min_ohm", 3},
      {"reactance_max_ohm", 3}, {"nagaoka_uH", 3},    {"self_resonance_MHz", 3}, {"spacing_mm", 2},
      {"wire_m", 2},            {"loop_diagonal_cm", 2}, {"wheeler_deviation_percent", 2}, {"loop_side_cm", 1}};
  const auto found = kDecimals.find(field);
  return found == kDecimals.end() ? -1 : found->second;
}

std::string Readable(double value, int decimals) {
  char text[48];
  const auto end = decimals >= 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals)
                                 : std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, end.ptr);
}

// A text cell holds `expected` rounded for a person.
::testing::AssertionResult PrintsRounded(const std::string& field, const std::string& cell, double expected) {
  const std::string rounded = Readable(expected, PanelDecimals(field));
  if (cell == rounded) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << field << " prints '" << cell << "', expected " << rounded;
}

// A single's cell holds its exact bits in its shortest digits; a double's, its exact bits.
bool HoldsExactly(const std::string& cell, float expected) {
  const std::optional<float> read = test::ReadSingle(cell);
  return read && std::bit_cast<std::uint32_t>(*read) == std::bit_cast<std::uint32_t>(expected) &&
         cell == Digits(expected);
}
bool HoldsExactly(const std::string& cell, double expected) {
  const std::optional<double> read = test::ReadDouble(cell);
  return read && std::bit_cast<std::uint64_t>(*read) == std::bit_cast<std::uint64_t>(expected);
}

std::string ExpectedText(float expected) { return Describe(expected) + " in its shortest digits"; }
std::string ExpectedText(double expected) {
  char digits[40];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, expected).ptr);
}

// The printed cell holds exactly `expected` (an empty cell for an absent one); in text, the
// value rounded for a person.
template <typename Number>
::testing::AssertionResult PrintsExactly(const CalcCells& row, const std::string& field,
                                         std::optional<Number> expected, bool text) {
  const auto found = row.find(field);
  if (found == row.end()) return ::testing::AssertionFailure() << field << " is missing";
  const std::string& cell = found->second;
  if (!expected) {
    if (cell.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << field << " prints '" << cell << "', expected nothing";
  }
  if (text) return PrintsRounded(field, cell, *expected);
  if (HoldsExactly(cell, *expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << field << " prints '" << cell << "', expected " << ExpectedText(*expected);
}

::testing::AssertionResult PrintsSingle(const CalcCells& row, const std::string& field, std::optional<float> expected,
                                        bool text = false) {
  return PrintsExactly(row, field, expected, text);
}
::testing::AssertionResult PrintsDouble(const CalcCells& row, const std::string& field, std::optional<double> expected,
                                        bool text = false) {
  return PrintsExactly(row, field, expected, text);
}

// A yes-or-no field: "yes" or "no" in text, true or false in CSV and JSON.
::testing::AssertionResult PrintsFlag(const CalcCells& row, const std::string& field, bool expected, bool text) {
  const auto found = row.find(field);
  if (found == row.end()) return ::testing::AssertionFailure() << field << " is missing";
  const std::string wanted = text ? (expected ? "yes" : "no") : (expected ? "true" : "false");
  if (found->second == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << field << " prints '" << found->second << "', expected " << wanted;
}

using test::Inputs;
using test::ResultsCase;
using test::kPublished;

// Turns a design into the options a user would type. The shortest digits read back to the same
// singles, so calc starts from exactly the values held in the design.
std::vector<std::string> ArgumentsOf(const Inputs& in, std::optional<float> inductance, const std::string& format) {
  std::vector<std::string> arguments = {"--length", Digits(in.Length),  "--turns", Digits(in.Turns),
                                        "--diameter", Digits(in.Diameter), "--cmin", Digits(in.CapMin),
                                        "--cmax", Digits(in.CapMax),       "--format", format};
  // An absent inductance leaves the option out altogether; passing a zero instead would count as
  // an entered value.
  if (inductance) {
    arguments.emplace_back("--inductance");
    arguments.push_back(Digits(*inductance));
  }
  return arguments;
}

// The accuracy figures the N line would show for the same design.
AccuracyFigures LineFigures(const Inputs& in, std::optional<float> inductance, float shown) {
  DesignState design;
  // The sixth item is the entered inductance if there is one, otherwise the one shown, so the
  // design is complete in either case.
  design.Items = {in.Length, in.Turns, in.Diameter, in.CapMin, in.CapMax, inductance.value_or(shown)};
  return ComputeAccuracy(design, shown);
}

// A printed row holds the design's five values, its results and the accuracy figures of the
// N line: exactly in CSV and JSON, rounded for a person in text. Every field is checked; the
// failure names each one that is off.
::testing::AssertionResult PrintsTheDesign(const CalcCells& row, const Inputs& in, const CoilResults& results,
                                           const AccuracyFigures& figures, bool text) {
  const std::pair<const char*, std::optional<float>> singles[] = {
      {"length_mm", in.Length},
      {"turns", in.Turns},
      {"diameter_mm", in.Diameter},
      {"cmin_pF", in.CapMin},
      {"cmax_pF", in.CapMax},
      {"inductance_uH", results.Inductance},
      {"f_max_MHz", results.MaxFrequency},
      {"f_min_MHz", results.MinFrequency},
      {"reactance_min_ohm", results.ReactanceAtMin},
      {"reactance_max_ohm", results.ReactanceAtMax},
      {"spacing_mm", results.TurnSpacing},
      {"wire_m", results.WireLength},
      {"loop_side_cm", results.LoopSide},
      {"loop_diagonal_cm", results.LoopDiagonal},
  };
  const std::pair<const char*, std::optional<double>> doubles[] = {
      {"nagaoka_uH", figures.CurrentSheetInductance},
      {"wheeler_deviation_percent", figures.WheelerDeviation},
      {"self_resonance_MHz", figures.SelfResonance},
  };
  std::string failures;
  const auto note = [&failures](const ::testing::AssertionResult& check) {
    if (!check) failures += std::string("\n") + check.message();
  };
  for (const auto& [field, expected] : singles) note(PrintsSingle(row, field, expected, text));
  for (const auto& [field, expected] : doubles) note(PrintsDouble(row, field, expected, text));
  note(PrintsFlag(row, "spacing_too_small", results.SpacingTooSmall, text));
  if (failures.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures;
}

// The results a published row gives, as the calculation returns them.
CoilResults ResultsOf(const ResultsCase& c) {
  return {.Inductance = c.ExpectedInductance,
          .MaxFrequency = c.MaxFrequency,
          .MinFrequency = c.MinFrequency,
          .ReactanceAtMin = c.ReactanceAtMin,
          .ReactanceAtMax = c.ReactanceAtMax,
          .TurnSpacing = c.TurnSpacing,
          .SpacingTooSmall = c.TooSmall,
          .WireLength = c.WireLength,
          .LoopSide = c.LoopSide,
          .LoopDiagonal = c.LoopDiagonal};
}

class PublishedResults : public ::testing::TestWithParam<ResultsCase> {};

// CSV and JSON hold every result bit for bit; text rounds it for a person.
TEST_P(PublishedResults, EveryFormatPrintsEveryResult) {
  const ResultsCase& c = GetParam();
  const AccuracyFigures figures = LineFigures(c.In, c.Inductance, c.ExpectedInductance);
  for (const std::string format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    const CalcRun run = Calc(ArgumentsOf(c.In, c.Inductance, format));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::optional<std::vector<CalcCells>> rows = test::ReadCalcOutput(format, run.Out);
    ASSERT_TRUE(rows && rows->size() == 1) << run.Out;
    const CalcCells& row = rows->front();
    const bool text = format == "text";
    EXPECT_EQ(row.count("error"), 0u) << "a single design has no error field";

    EXPECT_TRUE(PrintsTheDesign(row, c.In, ResultsOf(c), figures, text));
  }
}

// Makes a separate test of each published design, so a failure names its entry.
INSTANTIATE_TEST_SUITE_P(Published, PublishedResults, ::testing::ValuesIn(kPublished));

// Text rounds every number exactly as the library's fixed form would, ties and negatives
// included: entered inductances from -2 to 2 uH by 0.0005, each a tie or next to one at the
// third place, and the reactances and frequencies that follow from them.
TEST(CalcText, RoundsAsTheLibrarysFixedFormAtEveryTie) {
  const CalcRun text = Calc({"--sweep", "inductance=-2:2:0.0005", "--fields",
                             "inductance_uH,f_min_MHz,reactance_min_ohm", "--cmax", "100"});
  const CalcRun csv = Calc({"--sweep", "inductance=-2:2:0.0005", "--fields",
                            "inductance_uH,f_min_MHz,reactance_min_ohm", "--cmax", "100", "--format", "csv"});
  const std::optional<std::vector<CalcCells>> printed = test::ReadCalcOutput("text", text.Out);
  const std::optional<std::vector<CalcCells>> exact = test::ReadCalcOutput("csv", csv.Out);
  ASSERT_TRUE(printed && exact) << text.Out.substr(0, 400);
  ASSERT_EQ(printed->size(), 8001u);
  ASSERT_EQ(exact->size(), 8001u);
  for (std::size_t i = 0; i < printed->size(); ++i) {
    for (const std::string field : {"inductance_uH", "f_min_MHz", "reactance_min_ohm"}) {
      const std::string& cell = (*exact)[i].at(field);
      if (cell.empty()) {
        EXPECT_EQ((*printed)[i].at(field), "") << field << " row " << i;
        continue;
      }
      ASSERT_TRUE(PrintsRounded(field, (*printed)[i].at(field), *test::ReadSingle(cell))) << "row " << i;
    }
  }
}

// The rows of a sweep are the designs one by one: each equals calc of that design alone.
TEST(CalcSweep, EachRowIsTheDesignOfItsValue) {
  struct Case {
    const char* Reason;
    const char* Sweep;
    const char* Option;  // the option that gives one row's design alone
  } constexpr kCases[] = {
      {"turns in halves", "turns=10:12:0.5", "--turns"},
      {"length downwards in tenths", "length=1:0.5:-0.1", "--length"},
      {"diameter across the loop's bound", "diameter=249:251:0.5", "--diameter"},
      {"cmin through zero: the frequency comes and goes", "cmin=-1:1:1", "--cmin"},
      {"cmax", "cmax=100:400:150", "--cmax"},
      {"inductance entered", "inductance=0.5:2.5:0.5", "--inductance"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Reason);
    const bool cmin = std::string(c.Option) == "--cmin";
    // Sweeping cmin moves the fixed option to cmax, since the swept value must not be given a
    // second time.
    const std::string other = cmin ? "--cmax" : "--cmin";  // off the default, the same in both runs
    const CalcRun sweep = Calc({"--sweep", c.Sweep, "--format", "csv", other, "20"});
    ASSERT_EQ(sweep.Status, 0) << sweep.Err;
    const std::optional<std::vector<CalcCells>> rows = test::ReadCalcOutput("csv", sweep.Out);
    ASSERT_TRUE(rows.has_value()) << sweep.Out;
    // Keeps the comparison below from passing on an empty table; the shortest sweeps here, those
    // of cmin and cmax, have three rows.
    ASSERT_GE(rows->size(), 3u);
    // Finds the column that holds the swept value. The last branch takes whatever is left as cmax,
    // so a case with a new option needs a branch of its own here.
    const std::string field = std::string(c.Option) == "--inductance" ? "inductance_uH"
                              : std::string(c.Option) == "--length" ? "length_mm"
                              : std::string(c.Option) == "--turns"  ? "turns"
                              : std::string(c.Option) == "--diameter" ? "diameter_mm"
                              : std::string(c.Option) == "--cmin" ? "cmin_pF" : "cmax_pF";
    for (const CalcCells& row : *rows) {
      EXPECT_EQ(row.at("error"), "");
      // Feeds the printed value back as the option. This works because the cell reads back to the
      // very single the sweep used, so both runs start from the same design.
      const std::vector<std::string> alone = {c.Option, row.at(field), "--format", "csv", other, "20"};
      const CalcRun single = Calc(alone);
      const std::optional<std::vector<CalcCells>> expected = test::ReadCalcOutput("csv", single.Out);
      ASSERT_TRUE(expected && expected->size() == 1) << single.Out << single.Err;
      CalcCells withoutError = row;
      // A sweep row carries an error column, which the output of a single design does not have; it
      // must go before the two are compared.
      withoutError.erase("error");
      // Compares all remaining columns as text, so even a different spelling of the same number
      // fails.
      EXPECT_EQ(withoutError, expected->front()) << row.at(field);
    }
  }
}

// Random designs reached by the keys on the panel itself. The panel's results are those of
// its last calculation on the design it holds; calc, given the same five values (and the
// inductance, while item 6 is selected), must print exactly those, and their masked forms
// must be what the panel shows at their cells.
TEST(CalcAgainstThePanel, PrintsThePanelsResultsForDesignsReachedByTheKeys) {
  using namespace test::keys;
  const KeyEvent kKeys[] = {kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kPlus, kMinus, kN, kUp, kUp};
  std::mt19937 random(20261224);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kKeys) - 1);
  std::uniform_int_distribution<int> length(0, 120);
  int inductanceEntered = 0;
  constexpr int kDesigns = 300;
  for (int n = 0; n < kDesigns; ++n) {
    test::ScriptedRun run;
    run.Platform.PressModifierLater(std::chrono::milliseconds(1));  // past the splash
    std::string keys;
    for (int k = length(random); k > 0; --k) {
      const KeyEvent key = kKeys[pick(random)];
      run.Platform.TypeKey(key);
      keys += std::to_string(key.ScanCode) + " ";
    }
    ASSERT_FALSE(run.Run().has_value());
    SCOPED_TRACE("scan codes " + keys);

    const PanelState& panel = run.App.Panel();
    DesignState design = panel.Design;
    const CoilResults shown = ComputeCoilResults(design);  // the panel's last calculation, once more
    const bool entered = panel.Design.Selection == 6.0f;
    inductanceEntered += entered;
    const Inputs in{design.CoilLength(), design.Turns(), design.FormerDiameter(), design.CapMin(), design.CapMax()};
    const CalcRun printed = Calc(ArgumentsOf(in, entered ? std::optional(design.InductanceEntry()) : std::nullopt, "csv"));
    ASSERT_EQ(printed.Status, 0) << printed.Err;
    const std::optional<std::vector<CalcCells>> rows = test::ReadCalcOutput("csv", printed.Out);
    ASSERT_TRUE(rows && rows->size() == 1) << printed.Out;
    const CalcCells& row = rows->front();

    const AccuracyFigures figures = ComputeAccuracy(panel.Design, shown.Inductance);
    ASSERT_TRUE(PrintsTheDesign(row, in, shown, figures, /*text=*/false));

    // The screen: the printed digits, masked as the panel masks them, stand at their cells.
    const Screen& screen = run.Platform.LastFrame();
    const auto cells = [&](int row_, int column, std::size_t width) {
      std::string text;
      for (std::size_t i = 0; i < width; ++i) {
        text.push_back(static_cast<char>(screen.At(row_, column + static_cast<int>(i)).Character));
      }
      return text;
    };
    const auto masked = [&](const NumericMask& mask, const std::string& field) {
      return FormatMasked(mask, *test::ReadSingle(row.at(field)));
    };
    const std::string inductance = masked(masks::kInductance, "inductance_uH");
    ASSERT_EQ(cells(18, 33, inductance.size()), inductance);
    const std::string wire = masked(masks::kWireLength, "wire_m");
    ASSERT_EQ(cells(4, 30, wire.size()), wire);
    // The reactance label's colon stands on a frequency's first cell.
    if (shown.MaxFrequency) {
      const std::string frequency = masked(masks::kFrequency, "f_max_MHz").substr(1);
      ASSERT_EQ(cells(21, 36, frequency.size()), frequency);
    }
    if (shown.MinFrequency) {
      const std::string frequency = masked(masks::kFrequency, "f_min_MHz").substr(1);
      ASSERT_EQ(cells(20, 36, frequency.size()), frequency);
    }
  }
  // The draw must reach both ways of getting the inductance for the property to cover both.
  EXPECT_GT(inductanceEntered, 0);
  EXPECT_LT(inductanceEntered, kDesigns);
}

}  // namespace
}  // namespace kalvor
