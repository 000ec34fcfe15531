/*
 * One queue of presses and one virtual clock drive the input side, and no real time passes. The
 * clock moves only when a read or a wait jumps to a press or a time-out. Both, like discarding,
 * first turn relative times into absolute ones.
 */
#include "testing/scripted_platform.hpp"

#include <stdexcept>

namespace kalvor {

void ScriptedPlatform::TypeKey(KeyEvent key) { inputs_.push_back(Input{now_, false, key, false}); }

void ScriptedPlatform::TypeKeys(std::initializer_list<KeyEvent> keys) {
  for (const KeyEvent key : keys) TypeKey(key);
}

void ScriptedPlatform::PressKeyLater(KeyEvent key, Clock after) {
  inputs_.push_back(Input{after, false, key, true});
}

void ScriptedPlatform::PressModifierLater(Clock after) {
  inputs_.push_back(Input{after, true, KeyEvent{}, true});
}

// At clock 2000 a press due after 500 is set to 2500. Clearing the flag keeps a later call from
// adding the clock again.
void ScriptedPlatform::FixRelativeTimes() {
  for (Input& input : inputs_) {
    if (input.Relative) {
      input.At += now_;
      input.Relative = false;
    }
  }
}

void ScriptedPlatform::Present(const Screen& screen) {
  lastFrame_ = screen;
}

KeyRead ScriptedPlatform::ReadKey() {
  FixRelativeTimes();
  while (!inputs_.empty()) {
    const Input input = inputs_.front();
    inputs_.pop_front();
    // A press already overdue must not turn the clock back.
    if (input.At > now_) now_ = input.At;
    if (!input.Modifier) return KeyRead::Of(input.Key);
  }
  if (keySource_) {
    if (const std::optional<KeyEvent> key = keySource_()) return KeyRead::Of(*key);
  }
  return KeyRead::NoKeyYet();
}

// At clock 1000 with a time-out of 500, a press at 1500 still counts; one at 1501 does not, and
// the clock stops at 1500.
bool ScriptedPlatform::WaitForKeyPress(std::optional<Clock> timeout) {
  FixRelativeTimes();
  // Presses already waiting do not end the wait; the first one still to come does.
  for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
    if (it->At <= now_) continue;
    if (timeout && it->At > now_ + *timeout) break;
    now_ = it->At;
    // A real key stays queued for ReadKey to return.
    if (it->Modifier) inputs_.erase(it);
    return true;
  }
  if (!timeout) throw std::logic_error("a wait without end, and no press to come in the script");
  now_ += *timeout;
  return false;
}

void ScriptedPlatform::DiscardTypeAhead() {
  FixRelativeTimes();
  std::erase_if(inputs_, [this](const Input& input) { return input.At <= now_; });
}

CommandOutcome ScriptedPlatform::RunCommand(std::string_view commandLine) {
  // Recorded first, so the action already finds its own command in the list.
  commandsRun_.emplace_back(commandLine);
  return commandAction_ ? commandAction_(commandLine) : CommandOutcome::kRan;
}

}  // namespace kalvor
