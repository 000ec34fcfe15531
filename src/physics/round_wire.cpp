#include "physics/round_wire.hpp"

#include <cmath>
#include <numbers>

#include "physics/current_sheet.hpp"

namespace kalvor::physics {

double RosaSelfCorrection(double pitch, double wireDiameter) { return 1.25 - std::log(2.0 * pitch / wireDiameter); }

double KnightMutualCorrection(double turns) {
  if (!(turns > 1.0)) return 0.0;
  const double n = turns;
  const double inverse = 1.0 / n;
  const double i2 = inverse * inverse;
  const double lead = std::log(2.0 * std::numbers::pi) - 1.5;
  // The last coefficient makes the form exactly 0 at one turn (Knight 2010).
  constexpr double c7 = 0.0011925;
  const double c9 = -lead + 0.33084236 + 1.0 / 120.0 - 1.0 / 504.0 + c7;
  return lead - std::log(n) / (6.0 * n) -
         inverse * (0.33084236 + i2 * (1.0 / 120.0 + i2 * (-1.0 / 504.0 + i2 * (c7 - i2 * c9))));
}

std::optional<double> RoundWireInductance(double meanDiameter, double length, double turns, double wireDiameter) {
  const std::optional<double> sheet = CurrentSheetInductance(meanDiameter, length, turns);
  if (!sheet) return std::nullopt;
  return RoundWireFromSheet(*sheet, meanDiameter, length, turns, wireDiameter);
}

std::optional<double> RoundWireFromSheet(double sheet, double meanDiameter, double length, double turns,
                                         double wireDiameter) {
  if (!(wireDiameter > 0.0) || !(turns > 0.0)) return std::nullopt;
  const double pitch = length / turns;
  // mu0 N (D/2) in uH with D in mm: 4 pi 1e-4 uH/mm x N x D/2.
  const double correction = 2.0 * std::numbers::pi * 1e-4 * turns * meanDiameter *
                            (RosaSelfCorrection(pitch, wireDiameter) + KnightMutualCorrection(turns));
  const double inductance = sheet - correction;
  if (!std::isfinite(inductance)) return std::nullopt;
  return inductance;
}

}  // namespace kalvor::physics
