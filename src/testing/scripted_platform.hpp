// A platform for tests and benchmarks: key presses from a script on a virtual clock, frames
// kept instead of drawn, command lines recorded instead of run, files held in memory.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.hpp"
#include "testing/memory_file_system.hpp"

namespace kalvor {

class ScriptedPlatform final : public Platform {
 public:
  using Clock = std::chrono::microseconds;

  // A key press typed ahead: it is waiting before the program next blocks.
  void TypeKey(KeyEvent key);
  void TypeKeys(std::initializer_list<KeyEvent> keys);
  // A key press that arrives `after` the program next starts to wait (during a pause, say).
  void PressKeyLater(KeyEvent key, Clock after);
  // A bare Shift, Ctrl or Alt press: it ends a pause and gives no KeyEvent.
  void PressModifierLater(Clock after);

  void Present(const Screen& screen) override;
  // kNoKeyYet once the script (and the key source) has no key left: the scripted run stops there.
  KeyRead ReadKey() override;
  // A wait without a time-out needs a press still to come in the script.
  bool WaitForKeyPress(std::optional<Clock> timeout) override;
  void DiscardTypeAhead() override;
  CommandOutcome RunCommand(std::string_view commandLine) override;
  MemoryFileSystem& Files() override { return files_; }
  ExecutableCheck VerifyExecutable() override { return executableCheck_; }
  std::string ExecutableCheckCause() override { return executableCheckCause_; }

  // Where keys come from once the script is used up: asked each time the program reads a key
  // with none waiting; nothing ends the run. Lets a long run make its keys one at a time and
  // look at each frame before the next key.
  void SetKeySource(std::function<std::optional<KeyEvent>()> source) { keySource_ = std::move(source); }

  // What a command run does (by default it runs and changes nothing).
  void SetCommandAction(std::function<CommandOutcome(std::string_view)> action) {
    commandAction_ = std::move(action);
  }
  void SetExecutableCheck(ExecutableCheck check, std::string cause = {}) {
    executableCheck_ = check;
    executableCheckCause_ = std::move(cause);
  }

  Clock Now() const { return now_; }
  const Screen& LastFrame() const { return lastFrame_; }
  const std::vector<std::string>& CommandsRun() const { return commandsRun_; }
  std::size_t KeysWaiting() const { return inputs_.size(); }

 private:
  struct Input {
    Clock At;          // virtual time at which the press happens
    bool Modifier;     // a bare modifier: no KeyEvent
    KeyEvent Key;
    bool Relative;     // At counts from the next wait, not yet fixed
  };
  void FixRelativeTimes();

  std::deque<Input> inputs_;
  Clock now_{0};
  Screen lastFrame_;
  MemoryFileSystem files_;
  std::vector<std::string> commandsRun_;
  std::function<CommandOutcome(std::string_view)> commandAction_;
  std::function<std::optional<KeyEvent>()> keySource_;
  ExecutableCheck executableCheck_ = ExecutableCheck::kIntact;
  std::string executableCheckCause_;
};

}  // namespace kalvor
