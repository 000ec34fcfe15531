#include "core/accuracy.hpp"

#include <cmath>
#include <numbers>

namespace kalvor {
namespace {

std::optional<double> Finite(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

struct EllipticIntegrals {
  double K;  // of the first kind
  double E;  // of the second kind
};

// The complete elliptic integrals of modulus `k` (complementary modulus `kPrime`), 0 < k < 1.
// The standard library's special functions where it has them; elsewhere (libc++, which the
// web build uses) by the arithmetic-geometric mean, which converges quadratically to the same
// values within a few units in the last place.
EllipticIntegrals CompleteElliptic(double k, double kPrime) {
#if defined(__STDCPP_MATH_SPEC_FUNCS__)
  (void)kPrime;
  return {std::comp_ellint_1(k), std::comp_ellint_2(k)};
#else
  double a = 1.0;
  double b = kPrime;
  double sum = 0.5 * k * k;  // the sum of 2^(n-1) c_n^2, from c_0 = k
  double weight = 0.5;
  for (int i = 0; i < 64 && std::abs(a - b) > 1e-16 * a; ++i) {
    const double c = 0.5 * (a - b);
    const double mean = 0.5 * (a + b);
    b = std::sqrt(a * b);
    a = mean;
    weight *= 2.0;
    sum += weight * c * c;
  }
  const double bigK = std::numbers::pi / (2.0 * a);
  return {bigK, bigK * (1.0 - sum)};
#endif
}

}  // namespace

std::optional<double> NagaokaCoefficient(double diameter, double length) {
  if (!(diameter > 0.0) || !(length > 0.0)) return std::nullopt;
  const double hypotenuse = std::hypot(diameter, length);
  const double k = diameter / hypotenuse;      // modulus
  const double kPrime = length / hypotenuse;   // complementary modulus
  if (!(k > 0.0) || !(k < 1.0) || !(kPrime > 0.0)) {
    // A vanishingly short or long coil: the limits 0 and 1.
    return kPrime > 0.0 ? std::optional<double>(1.0) : std::nullopt;
  }
  const auto [bigK, bigE] = CompleteElliptic(k, kPrime);
  const double coefficient =
      4.0 / (3.0 * std::numbers::pi * kPrime) * ((kPrime * kPrime) / (k * k) * (bigK - bigE) + bigE - k);
  return Finite(coefficient);
}

std::optional<double> MedhurstCapacitance(double diameter, double length) {
  if (!(diameter > 0.0) || !(length > 0.0)) return std::nullopt;
  // Medhurst's fit, C = H x D with D in cm and C in pF, for l/D from about 0.1 to 50.
  const double ratio = length / diameter;
  const double h = 0.1126 * ratio + 0.08 + 0.27 / std::sqrt(ratio);
  return Finite(h * diameter / 10.0);
}

ShapeConstants ComputeShape(double diameter, double length) {
  return {NagaokaCoefficient(diameter, length), MedhurstCapacitance(diameter, length)};
}

AccuracyFigures ComputeAccuracy(const DesignState& design, float panelInductance) {
  return ComputeAccuracy(design, panelInductance, ComputeShape(design.FormerDiameter(), design.CoilLength()));
}

AccuracyFigures ComputeAccuracy(const DesignState& design, float panelInductance, const ShapeConstants& shape) {
  AccuracyFigures figures;
  const double length = design.CoilLength();
  const double diameter = design.FormerDiameter();
  const double turns = design.Turns();
  const std::optional<double>& nagaoka = shape.Nagaoka;
  if (!nagaoka || !(turns > 0.0)) return figures;

  const double inductance = std::numbers::pi * std::numbers::pi * 1e-4 * diameter * diameter * turns * turns *
                            *nagaoka / length;
  figures.CurrentSheetInductance = Finite(inductance);
  if (!figures.CurrentSheetInductance || !(inductance > 0.0)) return figures;

  figures.WheelerDeviation = Finite((static_cast<double>(panelInductance) - inductance) / inductance * 100.0);
  if (const std::optional<double>& capacitance = shape.Capacitance) {
    figures.SelfResonance = Finite(1e3 / (2.0 * std::numbers::pi * std::sqrt(inductance * *capacitance)));
  }
  return figures;
}

}  // namespace kalvor
