// What the panel's drawing works on for the whole run: the console it draws on, the design,
// and what outlives a full redraw. The parameter file is not here: only the program's start-up
// and its save and exit commands reach it.
#pragma once

#include "pc_console/text_console.hpp"
#include "core/design_state.hpp"
#include "panel/accuracy_line.hpp"
#include "panel/second_page_state.hpp"

namespace kalvor {

struct PanelState {
  explicit PanelState(TextConsole& console) : Console(console) {}

  TextConsole& Console;
  DesignState Design;
  bool SplashShown = false;  // set once the splash has been shown; never cleared
  AccuracyLine Accuracy;     // the accuracy line of row 22 (N)
  SecondPage Second;         // the second page (P): the wire, the losses, the design from a target
};

}  // namespace kalvor
