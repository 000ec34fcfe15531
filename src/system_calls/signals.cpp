#include "system_calls/signals.hpp"

#include <time.h>
#include <unistd.h>

namespace kalvor::sys {

std::span<const int> SignalsThatEnd() {
  static const auto signals = [] {
    constexpr int kClassic[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    struct List {
      int Signals[sizeof kClassic / sizeof kClassic[0] + _NSIG];
      std::size_t Count = 0;
    } list{};
    for (const int signal : kClassic) list.Signals[list.Count++] = signal;
    // The C library keeps the first few real-time signals for itself; SIGRTMIN is past them.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) list.Signals[list.Count++] = signal;
    return list;
  }();
  return {signals.Signals, signals.Count};
}

sigset_t SignalSet(std::span<const int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  return set;
}

void LetThrough(std::span<const int> signals) {
  const sigset_t set = SignalSet(signals);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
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

bool Ignore(int signal, SavedDisposition& saved) {
  saved.Signal = signal;
  saved.Replaced = false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(signal, &ignore, &saved.Action) != 0) return false;
  saved.Replaced = true;
  return true;
}

void PutBack(SavedDisposition& saved) {
  if (saved.Replaced) sigaction(saved.Signal, &saved.Action, nullptr);
  saved.Replaced = false;
}

void RestoreDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
}

void ActByDefault(int signal) {
  RestoreDefault(signal);
  // Raised while still held (as it is inside its own handler), then let through: one copy
  // acts, even when another was already on its way, so a stop stops once.
  const int only[] = {signal};
  sigset_t just = SignalSet(only);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &just, &before);
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  // Back from a stop: held again if it was held before.
  if (sigismember(&before, signal) == 1) sigprocmask(SIG_BLOCK, &just, nullptr);
}

void StopGroup(int signal) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  struct sigaction byDefault {};
  struct sigaction was {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, &was);
  // Sent while held, then let through: the caller stops once, after the rest of its group
  // has been sent the stop too.
  kill(0, signal);
  const int only[] = {signal};
  const sigset_t just = SignalSet(only);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  // Continued: the signal's own disposition and the caller's mask again.
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(signal, &was, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void DieOf(int signal) {
  ActByDefault(signal);
  _exit(128 + signal);
}

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
}

void SleepMs(long ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&pause, nullptr);
}

}  // namespace kalvor::sys
