// The coil arithmetic: the published results to the last bit, the faults that stop a
// calculation, and a straightforward double-precision evaluation over many designs.
#include "core/coil_calc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "base/run_time_error.hpp"
#include "support/published_results.hpp"

namespace kalvor {
namespace {

// Nine significant digits are enough to tell any two singles apart, and the bit pattern shows the
// rest, such as the sign of a zero. The hex switch comes after the value, so it affects only the
// pattern.
std::string Describe(std::optional<float> value) {
  if (!value) return "absent";
  std::ostringstream text;
  text << std::setprecision(9) << *value << " (0x" << std::hex << std::bit_cast<std::uint32_t>(*value) << ")";
  return text.str();
}

// The same single-precision value, bit for bit, or both absent.
::testing::AssertionResult SameSingle(const char* actualText, const char*, std::optional<float> actual,
                                      std::optional<float> expected) {
  // Comparing bits makes 0 and -0 different and a NaN equal to itself, unlike ==. Once both sides
  // agree on being present, testing actual alone is enough before either is dereferenced.
  const bool same = actual.has_value() == expected.has_value() &&
                    (!actual || std::bit_cast<std::uint32_t>(*actual) == std::bit_cast<std::uint32_t>(*expected));
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actualText << " is " << Describe(actual) << ", expected "
                                       << Describe(expected);
}

using test::Inputs;
using test::ResultsCase;

// Fills the items by position, so the order has to match that of the design. The default selection
// 3 has the inductance computed from the geometry; with 6 the entry is taken as it stands.
DesignState Design(Inputs in, float selection = 3, float inductanceEntry = 1) {
  DesignState design;
  design.Items = {in.Length, in.Turns, in.Diameter, in.CapMin, in.CapMax, inductanceEntry};
  design.Selection = selection;
  return design;
}

class ResultsTable : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ResultsTable, StoredResultsMatchBitForBit) {
  const ResultsCase& c = GetParam();
  SCOPED_TRACE(c.Reason);
  // A row that gives an inductance is run as if that field had been edited, the others as if the
  // diameter had. The fallback entry of 1 is only a filler, which the calculation overwrites.
  const float selection = SelectionOf(c.Inductance ? Item::InductanceEntry : Item::FormerDiameter);
  DesignState design = Design(c.In, selection, c.Inductance.value_or(1));
  const CoilResults r = ComputeCoilResults(design);
  EXPECT_PRED_FORMAT2(SameSingle, r.Inductance, c.ExpectedInductance);
  EXPECT_PRED_FORMAT2(SameSingle, r.MaxFrequency, c.MaxFrequency);
  EXPECT_PRED_FORMAT2(SameSingle, r.MinFrequency, c.MinFrequency);
  EXPECT_PRED_FORMAT2(SameSingle, r.ReactanceAtMin, c.ReactanceAtMin);
  EXPECT_PRED_FORMAT2(SameSingle, r.ReactanceAtMax, c.ReactanceAtMax);
  EXPECT_PRED_FORMAT2(SameSingle, r.TurnSpacing, c.TurnSpacing);
  EXPECT_EQ(r.SpacingTooSmall, c.TooSmall);
  EXPECT_PRED_FORMAT2(SameSingle, r.WireLength, c.WireLength);
  EXPECT_PRED_FORMAT2(SameSingle, r.LoopSide, c.LoopSide);
  EXPECT_PRED_FORMAT2(SameSingle, r.LoopDiagonal, c.LoopDiagonal);

  // SavedParams holds the five geometry and capacitance values without the inductance. The outer
  // parentheses keep the macro from splitting the argument at the commas in the braces.
  EXPECT_EQ(design.Saved, (SavedParams{{c.In.Length, c.In.Turns, c.In.Diameter, c.In.CapMin, c.In.CapMax}}))
      << "every calculation refreshes the saved values";
  EXPECT_PRED_FORMAT2(SameSingle, design.InductanceEntry(), c.ExpectedInductance)
      << "the inductance field holds the inductance shown";
}

INSTANTIATE_TEST_SUITE_P(Published, ResultsTable, ::testing::ValuesIn(test::kPublished));

// Frequency falls with the root of the capacitance, so 100 against 10 makes the one for CapMin
// about 3.16 times lower.
TEST(ComputeCoilResults, CapMinAboveCapMaxIsNotReordered) {
  DesignState design = Design({300, 30, 300, 100, 10});
  const CoilResults r = ComputeCoilResults(design);
  ASSERT_TRUE(r.MaxFrequency && r.MinFrequency);
  EXPECT_LT(*r.MaxFrequency, *r.MinFrequency) << "the 'highest' frequency is still the one with CapMin";
}

// The first call fills all six of these results. Then zero capacitances rule out the frequencies
// and reactances, and a diameter of 100, below the limit of 250, rules out the loop.
TEST(ComputeCoilResults, EachCallStartsAfresh) {
  DesignState design = Design({300, 30, 300, 10, 10});
  ComputeCoilResults(design);
  design.CapMin() = 0;
  design.CapMax() = 0;
  design.FormerDiameter() = 100;
  const CoilResults r = ComputeCoilResults(design);
  EXPECT_FALSE(r.MaxFrequency || r.MinFrequency || r.ReactanceAtMin || r.ReactanceAtMax || r.LoopSide ||
               r.LoopDiagonal)
      << "nothing is carried over from the call before";
}

TEST(ComputeCoilResults, DesignsThatLookOddButAreNoFault) {
  // 900 x 90000 x 0.001 / (0.45 x 300 + 300) is 186.2, the same as for 30 turns, but the spacing
  // 300 / -30 keeps the sign.
  DesignState negativeTurns = Design({300, -30, 300, 10, 10});
  const CoilResults r1 = ComputeCoilResults(negativeTurns);
  EXPECT_PRED_FORMAT2(SameSingle, r1.Inductance, 186.20691f) << "the squares hide the sign";
  EXPECT_PRED_FORMAT2(SameSingle, r1.TurnSpacing, -10.0f);
  EXPECT_TRUE(r1.SpacingTooSmall) << "a negative spacing is too small";

  DesignState noLength = Design({0, 30, 300, 10, 10});
  const CoilResults r2 = ComputeCoilResults(noLength);
  EXPECT_PRED_FORMAT2(SameSingle, r2.TurnSpacing, 0.0f);
  EXPECT_TRUE(r2.SpacingTooSmall);

  // Zero inductance is a fault only as a divisor, and without a positive capacitance no frequency
  // is computed. The wire length is then just the coil length divided by 1000: 300 gives 0.3.
  DesignState noDiameterNoCapacitance = Design({300, 30, 0, 0, -5});
  const CoilResults r3 = ComputeCoilResults(noDiameterNoCapacitance);
  EXPECT_PRED_FORMAT2(SameSingle, r3.Inductance, 0.0f) << "no frequency needs it";
  EXPECT_PRED_FORMAT2(SameSingle, r3.WireLength, 0.3f);
}

struct FaultCase {
  const char* Reason;
  Inputs In;
  float Selection;
  std::string_view Message;
  float EntryAfter;  // shows how far the calculation got: step 2 writes the inductance field
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Reason; }

// Finite as an input, but turns and diameter enter the inductance squared, which takes the result
// far beyond the single range of about 3.4e38.
constexpr float kHuge = 1e20f;
constexpr float kEntry = 7.5f;  // InductanceEntry before the calculation

// The last column separates two kinds of stop. Turns 0 with selection 3 first stores an inductance
// of 0 and then divides by it, so the entry reads 0; a fault inside the inductance formula, or an
// inductance that was entered, leaves 7.5. For the negative diameter the divisor is 0.45 x -10 + 2
// = -2.5 and the inductance about -36, which is stored before its root fails. The wire length case
// needs 1e21, as 1e20 turns and diameter would give only about 3e37.
constexpr FaultCase kFaults[] = {
    {"Turns 0: zero inductance, the highest frequency divides by zero", {300, 0, 300, 10, 10}, 3,
     failure::kDivisionByZero, 0},
    {"Turns 0 with the inductance entered: the spacing divides by zero", {300, 0, 300, 10, 10}, 6,
     failure::kDivisionByZero, kEntry},
    {"Turns 0 and no length: the spacing is zero over zero", {0, 0, 300, 0, 0}, 6,
     failure::kIllegalFunctionCall, kEntry},
    {"Turns 0 and no capacitance: the spacing divides by zero", {300, 0, 300, 0, 0}, 3,
     failure::kDivisionByZero, 0},
    {"diameter 0 with CapMin: zero inductance", {300, 30, 0, 10, 0}, 3, failure::kDivisionByZero, 0},
    {"diameter 0 with CapMax only: zero inductance", {300, 30, 0, 0, 10}, 3, failure::kDivisionByZero, 0},
    {"diameter and length 0, as the length clamp leaves them: zero over zero", {0, 30, 0, 10, 10}, 3,
     failure::kIllegalFunctionCall, kEntry},
    {"0.45 D + l exactly 0 (0.45 as a single)", {0.45f, 30, -1, 10, 10}, 3, failure::kDivisionByZero, kEntry},
    {"negative diameter: negative inductance, root of a negative", {2, 30, -10, 10, 10}, 3,
     failure::kIllegalFunctionCall, -36.000004f},
    {"inductance beyond the single range", {300, kHuge, kHuge, 10, 10}, 3, failure::kOverflow, kEntry},
    {"spacing beyond the single range", {3e38f, 0.5f, 300, 0, 0}, 6, failure::kOverflow, kEntry},
    {"wire length beyond the single range", {300, 1e21f, 1e21f, 0, 0}, 6, failure::kOverflow, kEntry},
};

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, RaisesItsFailureAndRunsNoLaterStep) {
  const FaultCase& c = GetParam();
  DesignState design = Design(c.In, c.Selection, kEntry);
  try {
    ComputeCoilResults(design);
    // ADD_FAILURE does not return, so the checks of the entry and the saved values below still
    // run.
    ADD_FAILURE() << c.Reason << ": no fault";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Message(), c.Message) << c.Reason;
  }
  EXPECT_PRED_FORMAT2(SameSingle, design.InductanceEntry(), c.EntryAfter) << c.Reason;
  EXPECT_EQ(design.Saved, (SavedParams{{c.In.Length, c.In.Turns, c.In.Diameter, c.In.CapMin, c.In.CapMax}}))
      << "the saved values are copied first";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(kFaults));

// The formulas written out once more the obvious way, in double with the single constants,
// each named result rounded to single before a later formula uses it. A fault shows only as
// a flag: a zero divisor, or a value that is not finite once stored.
struct Reference {
  float Inductance = 0;
  std::optional<float> MaxFrequency, MinFrequency, ReactanceAtMin, ReactanceAtMax;
  float TurnSpacing = 0, WireLength = 0;
  std::optional<float> LoopSide, LoopDiagonal;
  bool Faults = false;
};

// Carries on to the end after a fault, since only the flag matters then; the numbers of a faulty
// reference are not compared.
Reference Evaluate(const DesignState& design) {
  const double l = design.CoilLength(), n = design.Turns(), d = design.FormerDiameter();
  const double cMin = design.CapMin(), cMax = design.CapMax();
  Reference r;
  // The root of a negative number arrives here as NaN and sets the flag along with infinities.
  const auto single = [&](double value) {
    const float stored = static_cast<float>(value);
    if (!std::isfinite(stored)) r.Faults = true;
    return stored;
  };
  // Zero over zero is caught here as well. Returning 0 keeps the rest of the evaluation going.
  const auto quotient = [&](double dividend, double divisor) {
    if (divisor == 0) r.Faults = true;
    return divisor == 0 ? 0 : dividend / divisor;
  };
  // The constants are written as singles and then widened, because double 0.45 or 0.001 differs
  // from them far enough to change the last bit of some results.
  r.Inductance = design.Selection == 6
                     ? design.InductanceEntry()
                     : single(quotient(n * n * (d * d), double{0.45f} * d + l) * double{0.001f});
  if (cMin > 0) r.MaxFrequency = single(std::sqrt(quotient(25330, r.Inductance * cMin)));
  if (cMax > 0) r.MinFrequency = single(std::sqrt(quotient(25330, r.Inductance * cMax)));
  // MinFrequency is present exactly when cMax is positive, so the dereference relies on repeating
  // that condition; the next line needs both conditions for MaxFrequency and cMin.
  if (cMax > 0) r.ReactanceAtMin = single(quotient(1e6, *r.MinFrequency * cMax * double{6.28f}));
  if (cMax > 0 && cMin > 0) r.ReactanceAtMax = single(quotient(1e6, *r.MaxFrequency * cMin * double{6.28f}));
  r.TurnSpacing = single(quotient(l, n));
  r.WireLength = single(std::sqrt(n * n * (d * d) * double{9.8696f} + l * l) / 1000);
  // The limit is inclusive: a diameter of 250 already has loop results.
  if (d >= 250) {
    r.LoopSide = single(std::sqrt(d * d * double{3.14f} / 4) / 10);
    // Starts from the side already rounded to single; using the unrounded root could change the
    // last bit.
    r.LoopDiagonal = single(std::sqrt(2.0) * *r.LoopSide);
  }
  return r;
}

// Turns a result into its bit pattern, so that == on two of these compares bit for bit and absent
// equals only absent.
std::optional<std::uint32_t> Bits(std::optional<float> value) {
  if (!value) return std::nullopt;
  return std::bit_cast<std::uint32_t>(*value);
}

bool FinitePresent(std::optional<float> value) { return !value || std::isfinite(*value); }

// Designs the editing keys can reach: halves of turns and diameter (the arrows have no bound,
// so both go below zero), whole millimetres of length up to the clamp (which follows a negative
// diameter below zero), whole picofarads from just below zero, and an inductance in hundredths.
TEST(ComputeCoilResults, AgreesWithPlainDoubleEvaluationOverReachableDesigns) {
  // The fixed seed repeats the same designs on each run with one standard library. The
  // distributions may draw differently in another, so no check depends on a particular design.
  std::mt19937 random(20240611);
  // Draws whole numbers from the doubled range and halves them, which is exact: -10 to 1010
  // becomes -20 to 2020.
  const auto halves = [&](int low, int high) {
    return 0.5f * static_cast<float>(std::uniform_int_distribution<int>(2 * low, 2 * high)(random));
  };
  const auto whole = [&](int low, int high) {
    return static_cast<float>(std::uniform_int_distribution<int>(low, high)(random));
  };
  int faults = 0;
  constexpr int kDesigns = 200'000;
  for (int i = 0; i < kDesigns; ++i) {
    const float diameter = halves(-10, 1010);
    // The diameter is drawn first because the length limit depends on it: 10 times its size, but
    // at least 1, so that diameter 0 still gives a valid range.
    const float longest = std::max(1.0f, 10 * std::abs(diameter));
    DesignState design = Design({whole(-20, static_cast<int>(longest)), halves(-10, 1010), diameter,
                                 whole(-2, 2010), whole(-2, 2010)},
                                whole(1, 6), 0.01f * whole(2, 2'500'000));
    // The calculation writes the saved values and the inductance entry into the design, so the
    // reference and the messages use a copy taken before it.
    const DesignState before = design;
    const Reference expected = Evaluate(before);
    // A lambda, because a streamed message is evaluated only when the check fails; building the
    // text for every design would be wasted work.
    const auto where = [&] {
      std::ostringstream text;
      text << std::setprecision(9) << "l " << before.CoilLength() << " N " << before.Turns() << " D "
           << before.FormerDiameter() << " Cmin " << before.CapMin() << " Cmax " << before.CapMax() << " sel "
           << before.Selection << " entry " << before.InductanceEntry();
      return text.str();
    };
    if (expected.Faults) {
      ++faults;
      // Only the type is checked: the reference notes that a fault occurs, not which one.
      EXPECT_THROW(ComputeCoilResults(design), RunTimeError) << where();
      continue;
    }
    CoilResults r;
    ASSERT_NO_THROW(r = ComputeCoilResults(design)) << where();
    // No tolerance is allowed: both sides round each named result to single before using it
    // further, so they have to agree to the last bit. A spacing counts as too small below 0.1,
    // with 0.1 itself accepted.
    const bool same = Bits(r.Inductance) == Bits(expected.Inductance) &&
                      Bits(r.MaxFrequency) == Bits(expected.MaxFrequency) &&
                      Bits(r.MinFrequency) == Bits(expected.MinFrequency) &&
                      Bits(r.ReactanceAtMin) == Bits(expected.ReactanceAtMin) &&
                      Bits(r.ReactanceAtMax) == Bits(expected.ReactanceAtMax) &&
                      Bits(r.TurnSpacing) == Bits(expected.TurnSpacing) &&
                      Bits(r.WireLength) == Bits(expected.WireLength) && Bits(r.LoopSide) == Bits(expected.LoopSide) &&
                      Bits(r.LoopDiagonal) == Bits(expected.LoopDiagonal) &&
                      r.SpacingTooSmall == (expected.TurnSpacing < 0.1f);
    // ASSERT ends the run at the first mismatch, as one wrong formula could otherwise report most
    // of the 200,000 designs.
    ASSERT_TRUE(same) << where();
    const bool finite = std::isfinite(r.Inductance) && FinitePresent(r.MaxFrequency) &&
                        FinitePresent(r.MinFrequency) && FinitePresent(r.ReactanceAtMin) &&
                        FinitePresent(r.ReactanceAtMax) && std::isfinite(r.TurnSpacing) &&
                        std::isfinite(r.WireLength) && FinitePresent(r.LoopSide) && FinitePresent(r.LoopDiagonal);
    ASSERT_TRUE(finite) << where();
  }
  // The draw must reach both kinds of design for the property to say anything about either.
  EXPECT_GT(faults, 0);
  // Diameters of zero or less are 21 of the 2021 possible values, about one percent, and zero
  // turns is one of 2021, so the share of faults stays well below a tenth unless the ranges are
  // changed.
  EXPECT_LT(faults, kDesigns / 10);
}

}  // namespace
}  // namespace kalvor
