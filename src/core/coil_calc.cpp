#include "core/coil_calc.hpp"

#include "core/single_math.hpp"

namespace kalvor {
namespace {

// The rounded constants of radio practice, as single-precision values: the rounding error of
// each is part of the published results, so they must not be written as doubles.
constexpr float kDiameterCoefficient = 0.45f;  // 18/40 of Wheeler's inch formula
constexpr float kInductanceScale = 0.001f;     // stands for 1/1016
constexpr double kResonanceConstant = 25330;   // 10^6 / (4 pi^2), to a whole number
constexpr double kReactanceScale = 1'000'000;  // MHz x pF
constexpr float kTwoPi = 6.28f;
constexpr float kSmallestSpacing = 0.1f;       // mm
constexpr float kPiSquared = 9.8696f;
constexpr double kMillimetresPerMetre = 1000;
constexpr float kSmallestLoopDiameter = 250;   // mm
constexpr float kPi = 3.14f;

// Thomson's formula in practical units: MHz from uH and pF.
float ResonanceFrequency(float inductance, float capacitance) {
  return Store(SquareRoot(Divide(kResonanceConstant, double{inductance} * capacitance)));
}

// The capacitor's reactance in ohms at `frequency` MHz; at resonance the coil's is the same.
float Reactance(float frequency, float capacitance) {
  return Store(Divide(kReactanceScale, (double{frequency} * capacitance) * kTwoPi));
}

}  // namespace

CoilResults ComputeCoilResults(DesignState& design) {
  design.Saved = design.Persistent();
  const SavedParams& saved = design.Saved;
  const double l = saved[Item::CoilLength];
  const double n = saved[Item::Turns];
  const double d = saved[Item::FormerDiameter];
  const float capMin = saved[Item::CapMin];
  const float capMax = saved[Item::CapMax];

  CoilResults results;
  if (design.Selects(Item::InductanceEntry)) {
    results.Inductance = design.InductanceEntry();
  } else {
    results.Inductance =
        Store(Divide((n * n) * (d * d), kDiameterCoefficient * d + l) * kInductanceScale);
    design.InductanceEntry() = results.Inductance;
  }

  if (capMin > 0) results.MaxFrequency = ResonanceFrequency(results.Inductance, capMin);
  if (capMax > 0) results.MinFrequency = ResonanceFrequency(results.Inductance, capMax);

  if (capMax > 0) {
    results.ReactanceAtMin = Reactance(*results.MinFrequency, capMax);
    if (capMin > 0) results.ReactanceAtMax = Reactance(*results.MaxFrequency, capMin);
  }

  results.TurnSpacing = Store(Divide(l, n));
  results.SpacingTooSmall = results.TurnSpacing < kSmallestSpacing;

  results.WireLength = Store(SquareRoot(((n * n) * (d * d)) * kPiSquared + l * l) / kMillimetresPerMetre);

  if (d >= kSmallestLoopDiameter) {
    results.LoopSide = Store(SquareRoot(((d * d) * kPi) / 4) / 10);
    results.LoopDiagonal = Store(std::sqrt(2.0) * *results.LoopSide);
  }
  return results;
}

}  // namespace kalvor
