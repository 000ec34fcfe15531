// The results of the panel: UpdateResults recomputes the design and ShowResults writes every
// result at its place in panel_layout, with its mask, unit text and colours.
#pragma once

#include "core/coil_calc.hpp"
#include "panel/panel_state.hpp"

namespace kalvor {

void UpdateResults(PanelState& panel);
void ShowResults(TextConsole& console, const CoilResults& results, const DesignState& design);

}  // namespace kalvor
