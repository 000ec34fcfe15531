// The value fields: the five editable values at their cells, the inductance-entry line, and
// the highlight of the selected item, drawn before every key is read.
#pragma once

#include "pc_console/text_console.hpp"
#include "core/design_state.hpp"

namespace kalvor {

void DrawValueFields(TextConsole& console, const DesignState& design);

}  // namespace kalvor
