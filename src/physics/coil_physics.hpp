// The coil as it will really behave, from the panel's geometry and a few facts the panel does
// not ask for: the wire, its metal, the former, the stray capacitance and the frequency. Each
// figure is present only when the inputs it needs are known; none is a guess.
#pragma once

#include <optional>

#include "physics/self_resonance.hpp"

namespace kalvor::physics {

inline constexpr double kCopperResistivity = 1.7241e-8;  // ohm m, annealed copper at 20 C

// The inputs beyond the panel's five, with safe defaults: no wire known (the figures that need
// one are absent), copper, an air core, no stray capacitance, and no design frequency (the
// figures at a frequency are then given at the top of the loaded tuning range).
struct CoilExtras {
  std::optional<double> WireDiameter;       // mm, bare wire
  double Resistivity = kCopperResistivity;  // ohm m
  double FormerPermittivity = 1.0;          // relative; 1 is air (or no former)
  double StrayCapacitance = 0.0;            // pF across the coil besides the tuning capacitor
  std::optional<double> DesignFrequency;    // MHz
};

// The panel's geometry and capacitor, in double precision.
struct CoilDesign {
  double Length = 0;          // mm, winding length (turns x pitch)
  double Turns = 0;
  double FormerDiameter = 0;  // mm
  double CapMin = 0;          // pF
  double CapMax = 0;          // pF
};

// The losses and the apparent inductance at one frequency.
struct CoilLosses {
  std::optional<double> Frequency;           // MHz
  std::optional<double> Resistance;          // ohm, the effective series resistance; needs the wire
  std::optional<double> Q;                   // needs the wire
  std::optional<double> ApparentInductance;  // uH, as the self-capacitance makes it look
};

struct CoilFigures {
  std::optional<double> MeanDiameter;            // mm, at the wire's centre: former + wire
  std::optional<double> CurrentSheetInductance;  // uH, Nagaoka's, at the mean diameter (the former's without a wire)
  std::optional<double> RoundWireInductance;     // uH, with Rosa's corrections; needs the wire
  std::optional<double> SelfCapacitance;         // pF, Knight's, with the former's permittivity: at low frequencies
  std::optional<double> SelfResonance;           // MHz: the helix's half-wave with its ends' capacitance (the best)
  std::optional<double> SelfResonanceHelix;      // MHz: the sheath helix's half-wave alone, for comparison
  std::optional<double> SelfResonanceLumped;     // MHz: Knight's capacitance with the inductance, for comparison
  std::optional<double> SelfResonanceMedhurst;   // MHz: Medhurst's fit with the inductance, for comparison
  std::optional<double> MinFrequencyLoaded;      // MHz, with CapMax, the coil's own and the stray capacitance
  std::optional<double> MaxFrequencyLoaded;      // MHz, with CapMin, the coil's own and the stray capacitance
  std::optional<double> Frequency;               // MHz at which the next three hold
  std::optional<double> Resistance;              // ohm, series, at Frequency; needs the wire
  std::optional<double> Q;                       // at Frequency; needs the wire
  std::optional<double> ApparentInductance;      // uH at Frequency, as the self-capacitance makes it look
  std::optional<bool> AboveSelfResonance;        // the capacitor (and stray) tune it to half its self-resonance or past
  std::optional<bool> TurnsOverlap;              // the wire is thicker than the pitch; needs the wire
};

// The inductance every later figure uses: the round-wire inductance where the wire is known,
// the current sheet otherwise.
std::optional<double> BestInductance(const CoilFigures& figures);
// The same for a design, computing nothing else.
std::optional<double> BestInductance(const CoilDesign& design, const CoilExtras& extras);

// How the coil's own capacitance acts at each frequency, from its figures: nothing unless its
// best inductance, self-capacitance and self-resonance are known.
std::optional<OwnCapacitance> OwnCapacitanceOf(const CoilFigures& figures);

// Every figure; those at a frequency at the design frequency, or at the top of the loaded
// tuning range (its bottom without a minimum capacitance).
CoilFigures ComputeCoilFigures(const CoilDesign& design, const CoilExtras& extras = {});

// The losses and the apparent inductance of the same coil at `frequency` MHz, from its figures
// already computed: the second page shows them at two frequencies without computing the
// figures again.
CoilLosses LossesAt(const CoilDesign& design, const CoilExtras& extras, const CoilFigures& figures, double frequency);

}  // namespace kalvor::physics
