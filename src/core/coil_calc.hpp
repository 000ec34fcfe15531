// The coil arithmetic: inductance (Wheeler's single-layer formula for millimetres, or the value
// entered directly), the tuning range, the reactances, the turn spacing, the wire length and
// the square loop antenna, in single precision with the rounded constants of radio practice.
#pragma once

#include <optional>

#include "core/design_state.hpp"

namespace kalvor {

struct CoilResults {
  float Inductance = 0;                   // uH
  std::optional<float> MaxFrequency;      // MHz, with CapMin; when CapMin > 0
  std::optional<float> MinFrequency;      // MHz, with CapMax; when CapMax > 0
  std::optional<float> ReactanceAtMin;    // ohm; when CapMax > 0
  std::optional<float> ReactanceAtMax;    // ohm; when CapMax > 0 and CapMin > 0
  float TurnSpacing = 0;                  // mm per turn
  bool SpacingTooSmall = false;           // TurnSpacing below 0.1 mm
  float WireLength = 0;                   // m
  std::optional<float> LoopSide;          // cm; when FormerDiameter >= 250
  std::optional<float> LoopDiagonal;      // cm; when FormerDiameter >= 250
};

// Copies the five persistent values into design.Saved, computes the results and, unless
// Selection is 6, stores the computed inductance in InductanceEntry. An arithmetic fault
// raises its RunTimeError before any later step runs.
CoilResults ComputeCoilResults(DesignState& design);

}  // namespace kalvor
