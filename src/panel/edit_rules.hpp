// The editing rules: how each editing key steps the selected value, with its strict bound
// test made before the step and the coupled changes of the coil length.
#pragma once

#include "core/design_state.hpp"

namespace kalvor {

enum class EditKey { Plus, Minus, PageDown, PageUp, Left, Right };

// Applies the rule of `key` for design.Selection. Draws nothing.
void ApplyEditKey(EditKey key, DesignState& design);

}  // namespace kalvor
