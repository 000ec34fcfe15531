// The editing rules: each key on each item, with its strict bound tested before the step, the
// length clamp of the diameter keys, independent capacitances, and the fixed-spacing coupling.
#include "panel/edit_rules.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iomanip>
#include <ostream>

#include "base/run_time_error.hpp"

namespace kalvor {
namespace {

// The part of the design the rules touch; the defaults unless a case says otherwise.
struct State {
  // The defaults let a case name only what matters to it. They work in After too: a member left
  // out there must hold its default, so a case that starts from another value has to repeat it.
  float L = 300, N = 30, D = 300, CapMin = 10, CapMax = 10, Entry = 186.20691f;
  bool Fixed = false;
  // 300 over 30 turns, so the default length already agrees with the pitch when a case only sets
  // Fixed.
  float Pitch = 10;
};

// Compares bit patterns, so a result one step away in the last place fails, and 0 differs from
// minus zero.
bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// All eight members take part, so a key that changes something outside its own item fails the case
// even when its own step is right.
bool operator==(const State& a, const State& b) {
  return Same(a.L, b.L) && Same(a.N, b.N) && Same(a.D, b.D) && Same(a.CapMin, b.CapMin) &&
         Same(a.CapMax, b.CapMax) && Same(a.Entry, b.Entry) && a.Fixed == b.Fixed && Same(a.Pitch, b.Pitch);
}

// Nine digits tell any two singles apart. With the stream's usual six, 1.0999999 and 1.1 would
// both print as 1.1 and the failure message would show no difference. The small l is the coil
// length, the capital L the inductance entry.
void PrintTo(const State& s, std::ostream* out) {
  *out << std::setprecision(9) << "{l " << s.L << ", N " << s.N << ", D " << s.D << ", Cmin " << s.CapMin
       << ", Cmax " << s.CapMax << ", L " << s.Entry << (s.Fixed ? ", fixed pitch " : ", pitch ") << s.Pitch
       << "}";
}

// Leaves Saved alone; a test that checks it must set it first.
DesignState ToDesign(const State& s, float selection) {
  DesignState design;
  // The order is that of the item numbers, 1 for the length to 6 for the inductance entry, which
  // the selection uses too.
  design.Items = {s.L, s.N, s.D, s.CapMin, s.CapMax, s.Entry};
  design.Selection = selection;
  design.FixedSpacing = s.Fixed;
  design.PitchRatio = s.Pitch;
  return design;
}

// The values are matched to State by position, and six floats stand in a row, so a swapped pair
// would still compile. Keep the order of the members of State.
State FromDesign(const DesignState& d) {
  return {d.CoilLength(), d.Turns(), d.FormerDiameter(), d.CapMin(), d.CapMax(), d.InductanceEntry(),
          d.FixedSpacing, d.PitchRatio};
}

using enum EditKey;

struct EditCase {
  const char* Reason;
  // A float because it goes straight into Selection and is compared with it afterwards.
  float Item;
  EditKey Key;
  State Before;
  State After;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.Reason; }

// A bound is tested on the old value and the step is then taken whole, so it can land beyond: with
// D 300 the bound is 2991, and 2990 plus 10 gives 3000. After minus or page up on the diameter, a
// length above 10 D is cut to it, even if the step was refused: D 4 cuts 100 to 40. Under fixed
// spacing the length becomes turns times pitch, as 31 times 10 gives 310, but only after the keys
// listed for it.
constexpr EditCase kCases[] = {
    // 1 CoilLength: bounded by 10 x D - 9 above, by 1 and 11 below.
    {"length below 10 D - 9 steps past it", 1, PageDown, {.L = 2990}, {.L = 3000}},
    {"length 3000 is not below 2991", 1, PageDown, {.L = 3000}, {.L = 3000}},
    {"plus reaches the bound", 1, Plus, {.L = 2990}, {.L = 2991}},
    {"plus stops on the bound", 1, Plus, {.L = 2991}, {.L = 2991}},
    {"the bound follows the diameter", 1, Plus, {.L = 91, .D = 10}, {.L = 91, .D = 10}},
    {"minus stops at 1", 1, Minus, {.L = 1}, {.L = 1}},
    {"minus above 1 steps", 1, Minus, {.L = 1.5f}, {.L = 0.5f}},
    {"page up needs more than 11", 1, PageUp, {.L = 11}, {.L = 11}},
    {"page up from 12 gives 2", 1, PageUp, {.L = 12}, {.L = 2}},
    {"arrows leave the length", 1, Left, {.L = 300}, {.L = 300}},
    // 2 Turns.
    {"995 goes past 1000 with page down", 2, PageDown, {.N = 995}, {.N = 1005}},
    {"1005 is not below 1000", 2, PageDown, {.N = 1005}, {.N = 1005}},
    {"1005 with plus stays", 2, Plus, {.N = 1005}, {.N = 1005}},
    {"1005 with minus", 2, Minus, {.N = 1005}, {.N = 1004}},
    {"minus stops at 1", 2, Minus, {.N = 1}, {.N = 1}},
    {"left has no bound: 1 to 0.5", 2, Left, {.N = 1}, {.N = 0.5f}},
    {"left has no bound: 0.5 to 0", 2, Left, {.N = 0.5f}, {.N = 0}},
    {"right adds half a turn", 2, Right, {.N = 30}, {.N = 30.5f}},
    {"page up needs more than 11", 2, PageUp, {.N = 11}, {.N = 11}},
    // 3 FormerDiameter, with the length clamp after minus and page up.
    {"minus clamps the length to the new 10 D", 3, Minus, {.L = 3000, .D = 300}, {.L = 2990, .D = 299}},
    {"4 does not step, the clamp still runs", 3, Minus, {.L = 100, .D = 4}, {.L = 40, .D = 4}},
    {"page up from 15 gives 5", 3, PageUp, {.D = 15}, {.L = 50, .D = 5}},
    {"page up from 11 does not step, clamps", 3, PageUp, {.D = 11}, {.L = 110, .D = 11}},
    {"page up from 11.5 gives 1.5", 3, PageUp, {.D = 11.5f}, {.L = 15, .D = 1.5f}},
    {"a length within 10 D is left", 3, Minus, {.L = 2990, .D = 300}, {.L = 2990, .D = 299}},
    {"the clamp follows a diameter below zero", 3, Minus, {.D = -1}, {.L = -10, .D = -1}},
    {"plus never clamps", 3, Plus, {.L = 3000, .D = 200}, {.L = 3000, .D = 201}},
    {"the arrows never clamp", 3, Left, {.L = 3000, .D = 300}, {.L = 3000, .D = 299.5f}},
    {"page down stops on 1000", 3, PageDown, {.D = 1000}, {.D = 1000}},
    {"page down from 999.5", 3, PageDown, {.D = 999.5f}, {.D = 1009.5f}},
    // 4 and 5: the capacitances, each on its own.
    {"CapMin 10, page up gives 0", 4, PageUp, {.CapMin = 10}, {.CapMin = 0}},
    {"CapMin 0 is not above 9", 4, PageUp, {.CapMin = 0}, {.CapMin = 0}},
    {"CapMin 0 is not above 0", 4, Minus, {.CapMin = 0}, {.CapMin = 0}},
    {"CapMin 9.5 from the file goes below zero", 4, PageUp, {.CapMin = 9.5f}, {.CapMin = -0.5f}},
    {"CapMin may pass CapMax", 4, Plus, {.CapMin = 10, .CapMax = 10}, {.CapMin = 11, .CapMax = 10}},
    {"CapMax may fall below CapMin", 5, Minus, {.CapMin = 10, .CapMax = 10}, {.CapMin = 10, .CapMax = 9}},
    {"CapMax stops on 2000", 5, PageDown, {.CapMax = 2000}, {.CapMax = 2000}},
    {"CapMax from 1999 passes 2000", 5, PageDown, {.CapMax = 1999}, {.CapMax = 2009}},
    {"arrows leave the capacitance", 5, Right, {.CapMax = 10}, {.CapMax = 10}},
    // 6 InductanceEntry, with the single constants.
    {"0.03 minus 0.01 is the single 0.02", 6, Minus, {.Entry = 0.03f}, {.Entry = 0.02f}},
    {"0.02 is not above 0.02", 6, Minus, {.Entry = 0.02f}, {.Entry = 0.02f}},
    {"2.1 less 1 falls just below 1.1", 6, PageUp, {.Entry = 2.1f}, {.Entry = 1.0999999f}},
    {"1.0999999 is not above 1.1", 6, PageUp, {.Entry = 1.0999999f}, {.Entry = 1.0999999f}},
    {"plus adds the single 0.01", 6, Plus, {.Entry = 1}, {.Entry = 1.01f}},
    {"25000 is not below 25000", 6, PageDown, {.Entry = 25000}, {.Entry = 25000}},
    {"arrows leave the inductance", 6, Left, {.Entry = 5}, {.Entry = 5}},
    // Fixed spacing: the length keys end it, the turns keys keep the pitch.
    {"a length step ends fixed spacing", 1, Plus, {.Fixed = true}, {.L = 301}},
    {"a refused length step ends it too", 1, PageDown, {.L = 3000, .Fixed = true}, {.L = 3000}},
    {"the arrows on the length keep it", 1, Right, {.Fixed = true}, {.Fixed = true}},
    {"plus on the turns keeps the pitch", 2, Plus, {.Fixed = true}, {.L = 310, .N = 31, .Fixed = true}},
    {"the pitch is kept in single precision", 2, PageDown, {.Fixed = true, .Pitch = 10.666667f},
     {.L = 426.66669f, .N = 40, .Fixed = true, .Pitch = 10.666667f}},
    {"a refused turns step still sets the length", 2, Minus, {.L = 50, .N = 1, .Fixed = true},
     {.L = 10, .N = 1, .Fixed = true}},
    {"the arrows on the turns do not", 2, Left, {.Fixed = true}, {.N = 29.5f, .Fixed = true}},
    {"without fixed spacing the turns leave the length", 2, Plus, {.Pitch = 20}, {.N = 31, .Pitch = 20}},
    {"a page down step of the diameter keeps the pitch", 3, PageDown, {.N = 31, .Fixed = true},
     {.L = 310, .N = 31, .D = 310, .Fixed = true}},
    {"a refused page down of the diameter does not", 3, PageDown, {.N = 31, .D = 1000, .Fixed = true},
     {.N = 31, .D = 1000, .Fixed = true}},
    {"plus on the diameter does not", 3, Plus, {.N = 31, .Fixed = true}, {.N = 31, .D = 301, .Fixed = true}},
    {"page up on the diameter only clamps", 3, PageUp, {.N = 31, .D = 20, .Fixed = true},
     {.L = 100, .N = 31, .D = 10, .Fixed = true}},
    {"the capacitances do not touch it", 4, Plus, {.L = 250, .Fixed = true}, {.L = 250, .CapMin = 11, .Fixed = true}},
};

class EditRules : public ::testing::TestWithParam<EditCase> {};

// One key press per case, on a new design, so no case depends on what another left behind.
TEST_P(EditRules, KeyTakesTheDesignFromBeforeToAfter) {
  const EditCase& c = GetParam();
  // The item under test becomes the selection, which is how ApplyEditKey learns what the key acts
  // on.
  DesignState design = ToDesign(c.Before, c.Item);
  // Gives Saved a known value before the key, so that a rule writing to it would show in the last
  // check.
  design.Saved = kDefaultParams;
  ApplyEditKey(c.Key, design);
  // Converting back to State brings in the bitwise comparison and the nine-digit printing above.
  EXPECT_EQ(FromDesign(design), c.After) << c.Reason;
  EXPECT_EQ(design.Selection, c.Item) << "the rules never move the selection";
  EXPECT_EQ(design.Saved, kDefaultParams) << "the rules leave the saved values to the calculation";
}

INSTANTIATE_TEST_SUITE_P(Table, EditRules, ::testing::ValuesIn(kCases));

// Repeats a single key to show that the overshoot happens once and does not build up.
TEST(EditRulesRepeated, PageDownOnTheLengthStopsAtThreeThousand) {
  DesignState design = ToDesign({}, 1);
  // From 300 it takes 270 presses to reach 3000; the other 130 must all be refused.
  for (int i = 0; i < 400; ++i) ApplyEditKey(PageDown, design);
  EXPECT_EQ(design.CoilLength(), 3000.0f) << "310, 320, ..., 2990, 3000, then 3000 is not below 2991";
}

// Both values are finite as singles before the key. The product formed from them is what leaves
// the range, and it must raise a failure instead of being stored as infinity.
TEST(EditRulesOverflow, ALengthBeyondTheSingleRangeIsAnOverflow) {
  // There is no expected state: only the failure is checked, not what the design holds after it.
  struct Case {
    const char* reason;
    float item;
    EditKey key;
    State before;
  };
  // The largest single is about 3.4E38. In the first case 31 turns times 3E37 give 9.3E38; in the
  // second ten times the diameter is -3.5E38, and the length of 300 lies above that, so the clamp
  // tries to store it.
  constexpr Case kOverflows[] = {
      {"the kept pitch gives too long a coil", 2, Plus, {.N = 30, .Fixed = true, .Pitch = 3e37f}},
      {"the clamp of a huge negative diameter", 3, Minus, {.D = -3.5e37f}},
  };
  for (const Case& c : kOverflows) {
    // Built anew for each case, since a failed key may leave the design half changed.
    DesignState design = ToDesign(c.before, c.item);
    try {
      ApplyEditKey(c.key, design);
      // Reached only when the key raised nothing; without this line such a case would pass
      // unnoticed.
      ADD_FAILURE() << c.reason << ": no fault";
    } catch (const RunTimeError& error) {
      // The message is compared as well, so a different run-time failure does not count as the
      // overflow.
      EXPECT_EQ(error.Message(), failure::kOverflow) << c.reason;
    }
  }
}

}  // namespace
}  // namespace kalvor
