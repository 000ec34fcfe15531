#include "physics/design_solver.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "physics/self_resonance.hpp"

namespace kalvor::physics {
namespace {

// The range searched for the free value: wide enough for any coil a single holds sensibly.
constexpr double kLowest = 1e-6;
constexpr double kHighest = 1e9;

SolveResult Refused(SolveProblem problem) {
  SolveResult result;
  result.Problem = problem;
  return result;
}

// The design with the free value set to `x` (and, close-wound, the length with it).
CoilDesign With(const SolveRequest& request, double x) {
  CoilDesign design = request.Start;
  switch (request.Free) {
    case FreeValue::kTurns:
      design.Turns = x;
      if (request.CloseWound && request.Extras.WireDiameter) design.Length = x * *request.Extras.WireDiameter;
      break;
    case FreeValue::kLength: design.Length = x; break;
    case FreeValue::kDiameter: design.FormerDiameter = x; break;
  }
  return design;
}

// The bounds of the free value within which the turns do not overlap.
void Bounds(const SolveRequest& request, double& low, double& high) {
  low = kLowest;
  high = kHighest;
  const std::optional<double>& wire = request.Extras.WireDiameter;
  if (!wire || request.CloseWound) return;
  if (request.Free == FreeValue::kTurns) high = std::min(high, request.Start.Length / *wire);
  if (request.Free == FreeValue::kLength) low = std::max(low, request.Start.Turns * *wire);
}

// The free value whose design's best inductance is `target`, by bisection on a logarithmic
// scale (the inductance rises with the turns and the diameter and falls with the length).
SolveResult SolveInductance(const SolveRequest& request, double target) {
  const auto inductance = [&](double x) { return BestInductance(With(request, x), request.Extras); };
  double low = 0;
  double high = 0;
  Bounds(request, low, high);
  const bool falling = request.Free == FreeValue::kLength;
  const std::optional<double> atLow = inductance(low);
  const std::optional<double> atHigh = inductance(high);
  const double reachLow = atLow.value_or(falling ? INFINITY : -INFINITY);
  const double reachHigh = atHigh.value_or(falling ? -INFINITY : INFINITY);
  const double most = falling ? reachLow : reachHigh;
  const double least = falling ? reachHigh : reachLow;
  if (!(target <= most) || !(target >= least)) {
    SolveResult result = Refused(target > most ? SolveProblem::kAboveReach : SolveProblem::kBelowReach);
    result.Wanted = target;
    const double reach = target > most ? most : least;
    if (std::isfinite(reach)) result.Reach = reach;
    return result;
  }
  double a = std::log(low);
  double b = std::log(high);
  for (int i = 0; i < 200 && b - a > 1e-10; ++i) {
    const double middle = 0.5 * (a + b);
    const std::optional<double> value = inductance(std::exp(middle));
    // An inductance that cannot be computed lies below the target on the rising side.
    const bool below = !value || *value < target;
    if (below != falling) a = middle;
    else b = middle;
  }
  const double x = std::exp(0.5 * (a + b));
  SolveResult result;
  result.Design = With(request, x);
  result.Inductance = inductance(x);
  return result;
}

}  // namespace

bool ReachIsCloseWound(const SolveRequest& request) {
  return request.Extras.WireDiameter && !request.CloseWound && request.Free != FreeValue::kDiameter;
}

SolveResult SolveDesign(const SolveRequest& request) {
  if (request.CloseWound && !request.Extras.WireDiameter) return Refused(SolveProblem::kNoWire);
  const DesignTarget& target = request.Target;
  if (target.Inductance) {
    if (!(*target.Inductance > 0.0) || !std::isfinite(*target.Inductance)) return Refused(SolveProblem::kBadInductance);
    return SolveInductance(request, *target.Inductance);
  }
  if (!target.BandMin || !target.BandMax) return Refused(SolveProblem::kNoTarget);
  const double fMin = *target.BandMin;
  const double fMax = *target.BandMax;
  if (!(fMin > 0.0) || !(fMax > fMin) || !std::isfinite(fMax)) return Refused(SolveProblem::kBadBand);
  const double cMin = request.Start.CapMin;
  const double cMax = request.Start.CapMax;
  if (!(cMin > 0.0) || !(cMax > cMin)) return Refused(SolveProblem::kNoCapacitorRange);
  // The band is covered when L (Cmax + C0) >= 1 / (2 pi fMin)^2 and L (Cmin + C0) <= 1 /
  // (2 pi fMax)^2, C0 the coil's own capacitance at that end of the band and the stray. The
  // inductance halfway between the two bounds (on a logarithmic scale) leaves the same margin
  // at both ends; the coil's own capacitance depends on the design found, so the two are
  // found in turn until it settles.
  const double stray = request.Extras.StrayCapacitance;
  double ownLow = 0.0;   // pF at fMin
  double ownHigh = 0.0;  // pF at fMax
  SolveResult result;
  for (int round = 0; round < 50; ++round) {
    const double lowest = 1e6 / std::pow(2.0 * std::numbers::pi * fMin, 2) / (cMax + ownLow + stray);
    const double highest = 1e6 / std::pow(2.0 * std::numbers::pi * fMax, 2) / (cMin + ownHigh + stray);
    if (lowest > highest) {
      result = Refused(SolveProblem::kBandTooWide);
      result.OwnAndStray = ownHigh + stray;
      result.RatioAvailable = std::sqrt((cMax + ownLow + stray) / (cMin + ownHigh + stray));
      result.RatioNeeded = fMax / fMin;
      return result;
    }
    result = SolveInductance(request, std::sqrt(lowest * highest));
    if (!result.Design) return result;
    const CoilFigures figures = ComputeCoilFigures(*result.Design, request.Extras);
    const std::optional<OwnCapacitance> own = OwnCapacitanceOf(figures);
    if (!own) return result;
    const double nextLow = own->At(fMin);
    const double nextHigh = own->At(fMax);
    const bool settled = std::abs(nextLow - ownLow) <= 1e-9 * (nextLow + cMax + stray) &&
                         std::abs(nextHigh - ownHigh) <= 1e-9 * (nextHigh + cMin + stray);
    ownLow = nextLow;
    ownHigh = nextHigh;
    if (settled) return result;
  }
  return result;
}

}  // namespace kalvor::physics
