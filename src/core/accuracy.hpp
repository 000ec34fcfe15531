// Advice on how far the panel's inductance can be trusted: the current-sheet inductance of the
// geometry (Nagaoka's coefficient from the complete elliptic integrals), how far Wheeler's
// figure on the panel lies from it, and the self-resonant frequency estimated from Medhurst's
// empirical self-capacitance of a single-layer solenoid. Double precision; never fails.
#pragma once

#include <optional>

#include "core/design_state.hpp"

namespace kalvor {

struct AccuracyFigures {
  std::optional<double> CurrentSheetInductance;  // uH
  std::optional<double> WheelerDeviation;        // per cent: panel inductance against the above
  std::optional<double> SelfResonance;           // MHz
};

// Nagaoka's coefficient of a solenoid of diameter D and length l (any one unit); nothing when
// it cannot be computed (a length or diameter of zero or below).
std::optional<double> NagaokaCoefficient(double diameter, double length);

// Medhurst's self-capacitance in pF of a single-layer solenoid (D and l in mm).
std::optional<double> MedhurstCapacitance(double diameter, double length);

// What the figures take from the coil's shape alone (its diameter and length): Nagaoka's
// coefficient and Medhurst's capacitance. A run of designs of one shape computes them once.
struct ShapeConstants {
  std::optional<double> Nagaoka;
  std::optional<double> Capacitance;  // pF
};
ShapeConstants ComputeShape(double diameter, double length);

// The figures for the design's geometry, with `panelInductance` the inductance the panel shows.
AccuracyFigures ComputeAccuracy(const DesignState& design, float panelInductance);
// The same with the constants of the design's shape already computed.
AccuracyFigures ComputeAccuracy(const DesignState& design, float panelInductance, const ShapeConstants& shape);

}  // namespace kalvor
