#include "system/signals.hpp"

#include <unistd.h>

namespace kalvor::sys {

sigset_t SignalSet(std::span<const int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  return set;
}

bool Catch(int signal, void (*handler)(int), int flags, const sigset_t& mask, SavedDisposition& saved,
           bool evenIfIgnored) {
  saved.Signal = signal;
  saved.Replaced = false;
  if (sigaction(signal, nullptr, &saved.Action) != 0) return false;
  if (saved.Action.sa_handler == SIG_IGN && !evenIfIgnored) return true;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = mask;
  if (sigaction(signal, &action, nullptr) != 0) return false;
  saved.Replaced = true;
  return true;
}

void PutBack(SavedDisposition& saved) {
  if (saved.Replaced) sigaction(saved.Signal, &saved.Action, nullptr);
  saved.Replaced = false;
}

void ActByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
}

void DieOf(int signal) {
  ActByDefault(signal);
  _exit(128 + signal);
}

}  // namespace kalvor::sys
