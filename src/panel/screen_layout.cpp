#include "panel/screen_layout.hpp"

#include "panel/results_panel.hpp"

namespace kalvor {

// Placeholders until the layout is built.
void RedrawPanel(PanelState& panel) {
  panel.Console.ClearScreen();
  if (!panel.SplashShown) ShowSplash(panel);
  DrawFrame(panel.Console);
  panel.Design.Selection = 3;
  UpdateResults(panel);
}

void ShowSplash(PanelState& panel) {
  panel.Console.Pause(5);
  panel.SplashShown = true;
}

void DrawFrame(TextConsole&) {}

}  // namespace kalvor
