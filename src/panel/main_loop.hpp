// The program: start-up, the single recovery, panel entry and the key loop with its commands.
// A run-time failure anywhere after start-up abandons what was under way and restarts the
// panel from the default design, silently; before that, the console reports it.
#pragma once

#include <optional>
#include <string>

#include "base/key_event.hpp"
#include "base/platform.hpp"
#include "console/text_console.hpp"
#include "panel/panel_state.hpp"

namespace kalvor {

class Program {
 public:
  explicit Program(Platform& platform);

  // Runs until the user leaves; returns the exit status (0 after Esc, 255 after the report
  // of a failure before the recovery was armed).
  int Run();

  // The message line of the failure report, once one has been written.
  const std::optional<std::string>& FailureReport() const { return failureReport_; }

  PanelState& Panel() { return panel_; }
  TextConsole& Console() { return console_; }

  // One key, as the loop handles it.
  void DispatchKey(KeyEvent key);

 private:
  [[noreturn]] void StartUp();
  void RestoreDefaults();
  [[noreturn]] void EnterPanel();
  [[noreturn]] void MainLoop();

  Platform& platform_;
  TextConsole console_;
  PanelState panel_;
  std::optional<std::string> failureReport_;
};

}  // namespace kalvor
