// A panel drawn straight from a design, without a whole run: the full redraw as the notes and
// save commands start it (blue on light grey, the splash already shown), then the value fields,
// so the screen is the one the user looks at while the program waits for a key.
#pragma once

#include "core/design_state.hpp"
#include "panel/panel_state.hpp"
#include "testing/scripted_platform.hpp"

namespace kalvor::test {

struct DrawnPanel {
  ScriptedPlatform Platform;
  TextConsole Console{Platform};
  PanelState Panel{Console};

  // The panel entered with `values` as the saved values (taken as they are, like a loaded
  // parameter file), and `fixedSpacing` as the flag a full redraw keeps.
  explicit DrawnPanel(const SavedParams& values = kDefaultParams, bool fixedSpacing = false);

  // What a key handled by the loop ends with: the results once more, then the value fields.
  void Recompute();

  DesignState& Design() { return Panel.Design; }
  const Screen& ModelScreen() const { return Console.ModelScreen(); }
};

}  // namespace kalvor::test
