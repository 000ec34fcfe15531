// The accuracy line of row 22, shown on request (key N): the current-sheet inductance of the
// geometry, how far the panel's inductance lies from it, and the coil's self-resonance.
//
//  Nagaoka:    183.450 µH  scarto Wheeler:  +1.50 %  autorisonanza:      3.155 MHz
//  1        10          22 24              41      48 49             65          77
#pragma once

#include "console/text_console.hpp"
#include "core/accuracy.hpp"

namespace kalvor {

void ShowAccuracyLine(TextConsole& console, const AccuracyFigures& figures);

// Row 22 blank in blue on light grey, as the frame leaves it.
void BlankAccuracyLine(TextConsole& console);

}  // namespace kalvor
