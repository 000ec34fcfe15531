// The static screen: the splash shown once per run, the frame (help bars, title block, the
// drawing of the coil and its capacitor), and the full redraw that rebuilds the panel.
#pragma once

#include "panel/panel_state.hpp"

namespace kalvor {

// Clears in the colours in force, shows the splash once per run, draws the frame, selects the
// former diameter and shows the results.
void RedrawPanel(PanelState& panel);

void ShowSplash(PanelState& panel);
void DrawFrame(TextConsole& console);

}  // namespace kalvor
