#include "panel/edit_rules.hpp"

#include <array>
#include <cstdint>

#include "core/single_math.hpp"

namespace kalvor {
namespace {

enum class Test : std::uint8_t {
  kNoChange,   // the key does nothing on this item
  kUnbounded,  // always steps
  kBelow,      // steps while the value is below the bound
  kAbove,      // steps while the value is above the bound
};

// A bound that may follow the former diameter: PerDiameter x D + Constant, evaluated in double
// like every intermediate, so it is not rounded to single before the comparison.
struct Bound {
  float PerDiameter;
  float Constant;
};
constexpr Bound Fixed(float value) { return {0, value}; }
// The longest winding the length keys will step towards: ten diameters, less nine mm.
constexpr Bound kLengthLimit{10, -9};

// What a rule does to the coil length besides its own step.
enum Effect : std::uint8_t {
  kNone = 0,
  kClearsFixedSpacing = 1 << 0,   // the length was stepped by hand: the pitch is no longer kept
  kClampsLength = 1 << 1,         // after the step or not: l at most 10 x D
  kKeepsPitch = 1 << 2,           // after the step or not, with fixed spacing: l = N x pitch
  kKeepsPitchWhenStepped = 1 << 3,
};

struct Rule {
  Test Kind;
  Bound Limit;
  float Step;  // added to the value; negative for the steps down
  std::uint8_t Effects;
};

constexpr Rule kNoChange{Test::kNoChange, Fixed(0), 0, kNone};
constexpr Rule Below(Bound bound, float step, std::uint8_t effects = kNone) {
  return {Test::kBelow, bound, step, effects};
}
constexpr Rule Above(float bound, float step, std::uint8_t effects = kNone) {
  return {Test::kAbove, Fixed(bound), step, effects};
}
constexpr Rule HalfStep(float step) { return {Test::kUnbounded, Fixed(0), step, kNone}; }

constexpr std::size_t kKeyCount = 6;
static_assert(static_cast<std::size_t>(EditKey::Plus) == 0 && static_cast<std::size_t>(EditKey::Right) == kKeyCount - 1,
              "the columns of the rule table follow EditKey");

// Columns in the order of EditKey: Plus, Minus, Page Down, Page Up, Left, Right.
constexpr std::array<std::array<Rule, kKeyCount>, kItemCount> kRules = {{
    // 1 CoilLength
    {Below(kLengthLimit, 1, kClearsFixedSpacing), Above(1, -1, kClearsFixedSpacing),
     Below(kLengthLimit, 10, kClearsFixedSpacing), Above(11, -10, kClearsFixedSpacing), kNoChange, kNoChange},
    // 2 Turns
    {Below(Fixed(1000), 1, kKeepsPitch), Above(1, -1, kKeepsPitch), Below(Fixed(1000), 10, kKeepsPitch),
     Above(11, -10, kKeepsPitch), HalfStep(-0.5f), HalfStep(0.5f)},
    // 3 FormerDiameter
    {Below(Fixed(1000), 1), Above(4, -1, kClampsLength), Below(Fixed(1000), 10, kKeepsPitchWhenStepped),
     Above(11, -10, kClampsLength), HalfStep(-0.5f), HalfStep(0.5f)},
    // 4 CapMin
    {Below(Fixed(2000), 1), Above(0, -1), Below(Fixed(2000), 10), Above(9, -10), kNoChange, kNoChange},
    // 5 CapMax
    {Below(Fixed(2000), 1), Above(0, -1), Below(Fixed(2000), 10), Above(9, -10), kNoChange, kNoChange},
    // 6 InductanceEntry
    {Below(Fixed(25000), 0.01f), Above(0.02f, -0.01f), Below(Fixed(25000), 1), Above(1.1f, -1), kNoChange,
     kNoChange},
}};

bool Passes(const Rule& rule, float value, float diameter) {
  const double bound = double{rule.Limit.PerDiameter} * diameter + rule.Limit.Constant;
  switch (rule.Kind) {
    case Test::kNoChange: return false;
    case Test::kUnbounded: return true;
    case Test::kBelow: return value < bound;
    case Test::kAbove: return value > bound;
  }
  return false;
}

}  // namespace

void ApplyEditKey(EditKey key, DesignState& design) {
  const int selection = ToWhole(design.Selection);
  if (selection < 1 || selection > kItemCount) return;
  const Rule& rule = kRules[static_cast<std::size_t>(selection - 1)][static_cast<std::size_t>(key)];
  float& value = design[static_cast<Item>(selection)];
  float& length = design.CoilLength();

  const bool stepped = Passes(rule, value, design.FormerDiameter());
  if (stepped) value = Store(double{value} + rule.Step);

  if (rule.Effects & kClearsFixedSpacing) design.FixedSpacing = false;
  if (rule.Effects & kClampsLength) {
    const double longest = 10.0 * design.FormerDiameter();
    if (length > longest) length = Store(longest);
  }
  const bool keepsPitch = (rule.Effects & kKeepsPitch) || (stepped && (rule.Effects & kKeepsPitchWhenStepped));
  if (design.FixedSpacing && keepsPitch) length = Store(double{design.Turns()} * design.PitchRatio);
}

}  // namespace kalvor
