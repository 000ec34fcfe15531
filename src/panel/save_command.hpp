// The save command's half of the parameter file: write the five live values and confirm on
// the panel for one second.
#pragma once

#include "panel/panel_state.hpp"

namespace kalvor {

void SaveParams(PanelState& panel);

}  // namespace kalvor
