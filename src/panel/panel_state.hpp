// What the panel works on for the whole run: the console it draws on, the design, and the
// flags that outlive a full redraw.
#pragma once

#include "console/text_console.hpp"
#include "core/design_state.hpp"
#include "core/param_file.hpp"
#include "panel/accuracy_line.hpp"

namespace kalvor {

struct PanelState {
  PanelState(TextConsole& console, FileSystem& files) : Console(console), Params(files) {}

  TextConsole& Console;
  DesignState Design;
  ParamChannel Params;
  bool SplashShown = false;        // set once the splash has been shown; never cleared
  AccuracyLine Accuracy;           // the accuracy line of row 22 (N)
};

}  // namespace kalvor
