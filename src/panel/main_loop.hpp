// The program: start-up, the single recovery, panel entry and the key loop with its commands.
// A run-time failure anywhere after start-up abandons what was under way and restarts the
// panel from the default design, silently; before that, the console reports it.
//
// Run() is Start() and then Step() while they say to go on. A platform that is handed its keys
// one at a time by events of its own drives Start() once and HandleKey() for each key instead,
// and never has ReadKey() called; the pauses (the splash, a save's confirmation) still go
// through its WaitForKeyPress. Each of them returns what came of it (base/platform.hpp's
// Outcome): go on, the end with its exit status, or a wait for a key the platform had not.
#pragma once

#include <optional>
#include <string>

#include "base/key_event.hpp"
#include "base/platform.hpp"
#include "pc_console/text_console.hpp"
#include "core/param_file.hpp"
#include "core/extra_file.hpp"
#include "panel/panel_state.hpp"

namespace kalvor {

class Program {
 public:
  explicit Program(Platform& platform);

  // Runs until the user leaves; returns the exit status (0 after Esc, 255 after the report
  // of a failure before the recovery was armed), or nothing when the platform ran out of keys
  // without blocking (a test's script).
  std::optional<int> Run();

  // Start-up up to the panel waiting for its first key: the self-check, the parameter file,
  // the splash and the first full drawing. kGoOn, or the end after the report of a failed
  // self-check (kWait while that report waits for a key the platform had not).
  Outcome Start();

  // One pass of the key loop: reads one key and handles it.
  Outcome Step();

  // Handles one key: runs its command and draws the value fields for the next key. A
  // run-time failure on the way restores the defaults and enters the panel again. kEnd after
  // the exit command, kGoOn otherwise.
  Outcome HandleKey(KeyEvent key);

  // The message line of the failure report, once one has been written.
  const std::optional<std::string>& FailureReport() const { return failureReport_; }

  // The state the program works on, for tests that look at it or set it up behind its back.
  PanelState& Panel() { return panel_; }
  ParamChannel& Params() { return params_; }

  // The screen as the program has drawn it so far.
  const Screen& ModelScreen() const { return console_.ModelScreen(); }

 private:
  void RestoreDefaults();
  // Draws the whole panel from the saved values, ready for a key.
  void EnterPanel();
  // Restores the defaults and enters the panel, again until it comes up.
  void Recover();
  // Runs `action`; a run-time failure in it ends in Recover() and the loop goes on.
  template <typename Action>
  Outcome Guarded(Action action);
  // The command of `key`, then the value fields.
  Outcome Handle(KeyEvent key);
  Outcome DispatchKey(KeyEvent key);
  // The fields of the page shown, ready for the next key.
  void DrawFields();
  // The full redraw of the page shown.
  void RedrawShownPage();

  Platform& platform_;
  TextConsole console_;
  PanelState panel_;
  ParamChannel params_;
  std::optional<std::string> failureReport_;
  ExtraFileRead extraFile_ = ExtraFileRead::kMissing;  // what start-up made of PARAM2.DAT
};

}  // namespace kalvor
