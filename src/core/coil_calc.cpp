#include "core/coil_calc.hpp"

#include "core/single_math.hpp"

namespace kalvor {

// Placeholder until the calculations are built.
CoilResults ComputeCoilResults(DesignState& design) {
  for (int i = 0; i < kSavedCount; ++i) design.Saved.Values[static_cast<std::size_t>(i)] = design.Items[static_cast<std::size_t>(i)];
  CoilResults results;
  results.TurnSpacing = Store(Divide(design.CoilLength(), design.Turns()));
  return results;
}

}  // namespace kalvor
