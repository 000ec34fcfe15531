#include "panel/save_command.hpp"

namespace kalvor {

// Placeholder until the parameter file is built.
void SaveParams(PanelState& panel) { panel.Params.Close(); }

}  // namespace kalvor
