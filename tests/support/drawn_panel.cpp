/*
 * Builds a panel in memory by seeding a design with parameter values and then running the
 * program's own redraw and field drawing against a scripted platform.
 */
#include "support/drawn_panel.hpp"

#include "panel/results_panel.hpp"
#include "panel/screen_layout.hpp"
#include "panel/value_fields.hpp"

namespace kalvor::test {

DrawnPanel::DrawnPanel(const SavedParams& values, bool fixedSpacing) {
  Console.SetPrintArea(1, kScreenRows);
  Console.SetColours(1, 7);
  Panel.SplashShown = true;
  DesignState& design = Panel.Design;
  design.Saved = values;
  design.SetPersistent(values);
  design.InductanceEntry() = 1.0f;
  // Derived from the two parameters, so a length of 300 over 30 turns gives 10.
  design.PitchRatio = values[Item::CoilLength] / values[Item::Turns];
  design.FixedSpacing = fixedSpacing;
  RedrawPanel(Panel);
  DrawValueFields(Console, design);
}

void DrawnPanel::Recompute() {
  UpdateResults(Panel);
  DrawValueFields(Console, Panel.Design);
}

}  // namespace kalvor::test
