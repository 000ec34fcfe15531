/*
 * Feeds scripted keys to the program; all of them are queued before Run, which returns no exit
 * status when the script runs dry.
 */
#include "support/scripted_run.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace kalvor::test {

std::optional<int> ScriptedRun::Run() { return App.Run(); }

Screen ScreenAfterKeys(const std::vector<KeyEvent>& keys) {
  ScriptedRun run;
  run.Platform.PressModifierLater(std::chrono::milliseconds(10));
  for (const KeyEvent key : keys) run.Platform.TypeKey(key);
  if (run.Run().has_value()) ADD_FAILURE() << "the program ended";
  return run.Platform.LastFrame();
}

}  // namespace kalvor::test
