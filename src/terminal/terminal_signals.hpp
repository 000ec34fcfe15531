// A full-screen program's side of the signals, shared by kalvor2 and its notes viewer: the
// terminal given back before the program dies of any signal that ends it, given back and taken
// again around a stop, taken again on every continuation, and resizes and continuations
// reported to the key loop through a wake-up pipe. A handler may only make async-signal-safe
// calls, so every byte it writes is prepared beforehand.
#pragma once

#include <termios.h>

#include <string_view>

namespace kalvor::terminal_signals {

struct Plan {
  int InputFd = 0;
  int OutputFd = 1;
  termios Original{};    // the user's settings, given back
  termios Raw{};         // the program's, taken again after a stop
  std::string_view Take;      // the bytes that take the screen over
  std::string_view GiveBack;  // the bytes that give it back
};

// Lets through every signal that Install handles, and SIGTTIN, which the key loop raises to
// stop as a background job: called first thing at start, so that a signal the parent held
// back (a mask survives exec) still ends, stops, continues or resizes the program. The other
// signals stay as they were inherited.
void LetHandledSignalsThrough();

// Installs the handlers (one set for the whole process); false, with errno set, when the
// wake-up pipe cannot be made. Every signal whose default action ends the program gives the
// terminal back and then ends it by that signal, except SIGPIPE and SIGXFSZ, which are ignored:
// a write to a pipe that has gone fails with EPIPE instead, one past the file-size limit with
// EFBIG. Signals that were ignored when the program
// started (nohup, a shell without job control) stay ignored.
bool Install(const Plan& plan);

// Puts back the handlers found at Install and closes the pipe.
void Uninstall();

// Sets what a signal that ends the program does first, before the terminal is given back:
// undoing work that must not outlive the program. It must be async-signal-safe; nullptr for
// nothing.
void SetEndingHook(void (*hook)());

// New bytes to take and give back the screen (the keyboard protocol adds its own once the
// terminal has answered).
void SetSequences(std::string_view take, std::string_view giveBack);

// While another program has the terminal (a command run by sys::RunChildInForeground), the
// handlers leave it alone: a stop and a continuation are passed on to the command's process
// group, and a signal that ends the program ends the command first (SIGHUP, then SIGKILL after
// a short grace) and then gives the terminal back with the user's modes.
void SetHandedOver(bool handedOver);

// While the terminal has not yet answered a query, a signal that ends or stops the program
// first waits a short while for the answer (a device-attributes reply, which ends every query)
// and drops what came, so that it is not typed into the shell.
void SetAwaitingReply(bool awaiting);

// True after a stop while the program is not yet back in the foreground: the terminal
// belongs to the shell and nothing may be drawn.
bool Suspended();

// Takes the terminal again after a stop if the program is back in the foreground, for the
// case that no SIGCONT tells it so (a job continued in the background, then brought to the
// foreground while running). True when the program is no longer suspended.
bool RetakeIfForeground();

// Readable when a handler has something to report.
int WakeFd();

struct Events {
  bool Resized = false;  // the terminal's size may have changed
  bool Repaint = false;  // the screen was taken again after a continuation: its content is gone
};
Events TakeEvents();

}  // namespace kalvor::terminal_signals
