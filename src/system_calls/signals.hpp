// The signal handling that kalvor2 and its notes viewer share: which signals end a program,
// catching a signal and putting back what was there, and ending or stopping by a signal's
// default action from inside its handler, so that the parent sees what happened.
#pragma once

#include <signal.h>

#include <array>
#include <span>

namespace kalvor::sys {

// The signals that ask a program to end: kill's default, a hang-up, Ctrl+C and Ctrl+\.
inline constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The faults a program makes itself (a bad access, an abort, a bad instruction, ...): never held
// back, so that a crash inside a handler or a guarded step still reaches its own handler.
inline constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Every signal whose default action ends the program, with or without a core dump, that a
// program can catch (all but SIGKILL), the real-time signals included.
std::span<const int> SignalsThatEnd();

// The set of `signals`.
sigset_t SignalSet(std::span<const int> signals);

// Lets `signals` through, whatever the parent held back: a mask survives exec, and a signal
// held back never reaches the handler or the default action the program counts on (a
// supervisor's SIGTERM would do nothing). The other signals stay as they were inherited.
void LetThrough(std::span<const int> signals);

// One signal's disposition as it was found, to be put back.
struct SavedDisposition {
  int Signal = 0;
  struct sigaction Action {};
  bool Replaced = false;
};

// Sets `handler` for `signal` with `flags`, every signal of `mask` held while it runs, and
// keeps what was there in `saved`. A signal that was ignored when the program started (nohup,
// a shell without job control) stays ignored unless `evenIfIgnored`. False, with errno set,
// when the system refuses.
bool Catch(int signal, void (*handler)(int), int flags, const sigset_t& mask, SavedDisposition& saved,
           bool evenIfIgnored = false);

// Ignores `signal` and keeps what was there in `saved`; false, with errno set, when the system
// refuses.
bool Ignore(int signal, SavedDisposition& saved);

// Puts back the disposition kept by Catch or Ignore, if it replaced one.
void PutBack(SavedDisposition& saved);

// Gives `signal` its default action again. Async-signal-safe.
void RestoreDefault(int signal);

// Takes the default action of `signal` at once, even from its own handler: ends the program
// by it, or stops the program until SIGCONT and then returns. Async-signal-safe.
void ActByDefault(int signal);

// Stops the caller's whole process group by the default action of `signal` (a stop signal),
// the caller with it, even from the signal's own handler, and returns once the caller is
// continued; the signal's disposition is then as it was. A stop of the whole group is what the
// terminal's Ctrl+Z does: a shell that waits for the group's leader (dash forks its command
// and waits without WUNTRACED) sees the job stopped only when the leader stops too.
// Async-signal-safe.
void StopGroup(int signal);

// Ends the program by `signal`; should its default action not end it, by exit status
// 128 + signal. Async-signal-safe.
[[noreturn]] void DieOf(int signal);

// The monotonic clock in milliseconds, and a sleep of `ms` milliseconds: for the short waits
// a handler makes (for a child to end, for the terminal's answer). Async-signal-safe.
long MonotonicMs();
void SleepMs(long ms);

}  // namespace kalvor::sys
