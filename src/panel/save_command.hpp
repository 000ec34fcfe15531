// The save command's half of the parameter file: write the five live values and confirm on
// the panel for one second. A save that fails says so in the same place and keeps the design.
#pragma once

#include <functional>

#include "pc_console/text_console.hpp"
#include "core/design_state.hpp"
#include "core/param_file.hpp"
#include "panel/panel_layout.hpp"

namespace kalvor {

// Writes DesignState items 1 to 5 to the parameter file and shows the outcome at `at`, in the
// colours in force, for a second that a key press ends early (the key stays to be read).
// `alsoSave`, when given, runs once the parameter file is written and says whether its own
// save (the second page's file) went through: the notice is the outcome of both. Raises no
// run-time failure of its own.
void SaveParams(TextConsole& console, const DesignState& design, ParamChannel& params,
                const std::function<bool()>& alsoSave = {}, layout::Place at = layout::kSaveNoticePlace);

}  // namespace kalvor
