#include "panel/results_panel.hpp"

namespace kalvor {

// Placeholders until the results panel is built.
void UpdateResults(PanelState& panel) {
  const CoilResults results = ComputeCoilResults(panel.Design);
  ShowResults(panel.Console, results, panel.Design);
}

void ShowResults(TextConsole&, const CoilResults&, const DesignState&) {}

}  // namespace kalvor
