// Rosa's corrections from the current sheet to a winding of round wire: the self-inductance
// correction k_s (the turns are round wires, not strips of the sheet) and the mutual-inductance
// correction k_m (each turn misses the mutual inductance of the turns beyond the coil's ends),
// in Knight's closed form for k_m.
#pragma once

#include <optional>

namespace kalvor::physics {

// Rosa's k_s = 5/4 - ln(2p/d) for a pitch p and a bare wire diameter d (Rosa, "Calculation of the
// self-inductance of single-layer coils", Bull. Bureau of Standards 2(2), 1906, pp. 161-187).
double RosaSelfCorrection(double pitch, double wireDiameter);

// Knight's closed form of Rosa's k_m for `turns` turns, within 1.3e-8 of Weaver's exact
// values and 0 for one turn (Knight, "Rosa's mutual inductance correction for the round-wire
// solenoid", g3ynh.info, 2010, version 1.03); 0 below one turn.
double KnightMutualCorrection(double turns);

// The round-wire inductance in uH: the current sheet at the mean (wire-centre) diameter less
// mu0 N (D/2) (k_s + k_m) (Rosa 1906, as above). Dimensions in mm. Nothing when a size
// is not positive or the result is not finite.
std::optional<double> RoundWireInductance(double meanDiameter, double length, double turns, double wireDiameter);
// The same from `sheet`, the current-sheet inductance (uH) of the same coil already computed.
std::optional<double> RoundWireFromSheet(double sheet, double meanDiameter, double length, double turns,
                                         double wireDiameter);

}  // namespace kalvor::physics
