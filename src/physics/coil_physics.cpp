#include "physics/coil_physics.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "physics/current_sheet.hpp"
#include "physics/resistance.hpp"
#include "physics/round_wire.hpp"
#include "physics/self_capacitance.hpp"
#include "physics/self_resonance.hpp"
#include "physics/sheath_helix.hpp"

namespace kalvor::physics {
namespace {

std::optional<double> Finite(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The geometry every figure starts from: nothing unless the length, turns and diameter are
// positive. The diameter is the mean (wire-centre) one where the wire is known.
struct Geometry {
  double Length = 0;
  double Turns = 0;
  double Diameter = 0;
  double Pitch = 0;
  std::optional<double> Wire;
};

std::optional<Geometry> GeometryOf(const CoilDesign& design, const CoilExtras& extras) {
  if (!(design.Length > 0.0) || !(design.Turns > 0.0) || !(design.FormerDiameter > 0.0)) return std::nullopt;
  Geometry geometry;
  geometry.Length = design.Length;
  geometry.Turns = design.Turns;
  if (extras.WireDiameter && *extras.WireDiameter > 0.0) geometry.Wire = extras.WireDiameter;
  geometry.Diameter = geometry.Wire ? design.FormerDiameter + *geometry.Wire : design.FormerDiameter;
  geometry.Pitch = design.Length / design.Turns;
  return geometry;
}

std::optional<double> Inductance(const Geometry& coil) {
  if (coil.Wire) return RoundWireInductance(coil.Diameter, coil.Length, coil.Turns, *coil.Wire);
  return CurrentSheetInductance(coil.Diameter, coil.Length, coil.Turns);
}

// The resonance with a tuning capacitance and the stray one: nothing for a tuning
// capacitance of zero or below, as on the panel.
std::optional<double> Loaded(const std::optional<OwnCapacitance>& own, double tuning, double stray) {
  if (!own || !(tuning > 0.0)) return std::nullopt;
  return own->LoadedResonance(tuning + stray);
}

}  // namespace

std::optional<double> BestInductance(const CoilFigures& figures) {
  return figures.RoundWireInductance ? figures.RoundWireInductance : figures.CurrentSheetInductance;
}

std::optional<double> BestInductance(const CoilDesign& design, const CoilExtras& extras) {
  const std::optional<Geometry> coil = GeometryOf(design, extras);
  if (!coil) return std::nullopt;
  return Inductance(*coil);
}

std::optional<OwnCapacitance> OwnCapacitanceOf(const CoilFigures& figures) {
  const std::optional<double> inductance = BestInductance(figures);
  if (!inductance || !figures.SelfCapacitance || !figures.SelfResonance) return std::nullopt;
  return OwnCapacitance{*figures.SelfCapacitance, *figures.SelfResonance, *inductance};
}

CoilFigures ComputeCoilFigures(const CoilDesign& design, const CoilExtras& extras) {
  CoilFigures figures;
  const std::optional<Geometry> coil = GeometryOf(design, extras);
  if (!coil) return figures;
  const double diameter = coil->Diameter;
  const double length = coil->Length;
  const double turns = coil->Turns;
  const double permittivity = extras.FormerPermittivity;
  if (coil->Wire) {
    figures.MeanDiameter = diameter;
    // A relative 1e-9 of slack: a close-wound coil's pitch may come out a rounding below the wire.
    figures.TurnsOverlap = *coil->Wire > coil->Pitch * (1.0 + 1e-9);
  }
  figures.CurrentSheetInductance = CurrentSheetInductance(diameter, length, turns);
  // The sheet just computed is the one the round-wire figure corrects.
  if (coil->Wire && figures.CurrentSheetInductance) {
    figures.RoundWireInductance =
        RoundWireFromSheet(*figures.CurrentSheetInductance, diameter, length, turns, *coil->Wire);
  }
  const std::optional<double> inductance = BestInductance(figures);

  figures.SelfCapacitance = KnightSelfCapacitance(diameter, length, coil->Pitch, permittivity);
  figures.SelfResonanceHelix = SheathHelixResonance(diameter, length, turns, permittivity);
  if (inductance) {
    if (figures.SelfCapacitance) figures.SelfResonanceLumped = ResonanceFrequency(*inductance, *figures.SelfCapacitance);
    if (const std::optional<double> medhurst = MedhurstSelfCapacitance(diameter, length)) {
      figures.SelfResonanceMedhurst = ResonanceFrequency(*inductance, *medhurst);
    }
    const std::optional<double> ends = KnightEndCapacitance(diameter, length, coil->Pitch, permittivity);
    if (figures.SelfResonanceHelix && ends) {
      figures.SelfResonance = SelfResonanceWithEnds(*figures.SelfResonanceHelix, *inductance, *ends, turns);
    }
    // Where the helix has no solution (a rod far too large for its wavelength) the lumped
    // figure is the only one there is.
    if (!figures.SelfResonance) figures.SelfResonance = figures.SelfResonanceLumped;
  }

  const std::optional<OwnCapacitance> own = OwnCapacitanceOf(figures);
  const double stray = extras.StrayCapacitance;
  figures.MinFrequencyLoaded = Loaded(own, design.CapMax, stray);
  figures.MaxFrequencyLoaded = Loaded(own, design.CapMin, stray);

  // The capacitor at its smallest value (with the stray capacitance) would tune the coil's
  // inductance to half its self-resonance or above: the coil's own capacitance is a fifth or
  // more of the circuit's there, and the coil no longer acts as its inductance alone.
  if (figures.SelfResonance && inductance && (design.CapMin > 0.0 || design.CapMax > 0.0)) {
    const double smallest = design.CapMin > 0.0 && design.CapMax > 0.0 ? std::min(design.CapMin, design.CapMax)
                            : design.CapMin > 0.0                     ? design.CapMin
                                                                      : design.CapMax;
    const std::optional<double> tuned = ResonanceFrequency(*inductance, smallest + stray);
    if (tuned) figures.AboveSelfResonance = *tuned >= *figures.SelfResonance / 2.0;
  }

  const std::optional<double> frequency = extras.DesignFrequency      ? extras.DesignFrequency
                                          : figures.MaxFrequencyLoaded ? figures.MaxFrequencyLoaded
                                                                       : figures.MinFrequencyLoaded;
  if (frequency) {
    const CoilLosses losses = LossesAt(design, extras, figures, *frequency);
    figures.Frequency = losses.Frequency;
    figures.Resistance = losses.Resistance;
    figures.Q = losses.Q;
    figures.ApparentInductance = losses.ApparentInductance;
  }
  return figures;
}

CoilLosses LossesAt(const CoilDesign& design, const CoilExtras& extras, const CoilFigures& figures, double frequency) {
  CoilLosses losses;
  const std::optional<Geometry> coil = GeometryOf(design, extras);
  const std::optional<OwnCapacitance> own = OwnCapacitanceOf(figures);
  if (!coil || !own || !(frequency > 0.0) || !std::isfinite(frequency)) return losses;
  losses.Frequency = frequency;

  // The winding's inductance and resistance in series, its own capacitance at this frequency
  // across them (Knight 2016, section 1; Medhurst 1947).
  const double omega = 2.0 * std::numbers::pi * frequency * 1e6;
  const double henries = own->Inductance * 1e-6;
  const double farads = own->At(frequency) * 1e-12;
  std::optional<double> resistance;
  if (coil->Wire) {
    const double wireLength = std::hypot(coil->Turns * std::numbers::pi * coil->Diameter, coil->Length) * 1e-3;  // m
    // Nothing where the turns overlap: Medhurst's table has no factor there.
    resistance = WindingResistance(wireLength, *coil->Wire, extras.Resistivity, frequency,
                                   coil->Length / coil->Diameter, *coil->Wire / coil->Pitch);
  }
  const std::complex<double> series(resistance.value_or(0.0), omega * henries);
  const std::complex<double> impedance = series / (1.0 + std::complex<double>(0.0, omega * farads) * series);
  losses.ApparentInductance = Finite(impedance.imag() / omega * 1e6);
  if (resistance) {
    losses.Resistance = Finite(impedance.real());
    if (impedance.real() > 0.0) losses.Q = Finite(std::abs(impedance.imag()) / impedance.real());
  }
  return losses;
}

}  // namespace kalvor::physics
