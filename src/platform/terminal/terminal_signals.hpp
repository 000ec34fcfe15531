// The terminal's side of the signals: the terminal given back before the program dies of a
// signal or crashes, given back and taken again around a stop, and resizes and continuations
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
  termios Raw{};         // the panel's, taken again after a stop
  std::string_view Take;      // the bytes that take the screen over
  std::string_view GiveBack;  // the bytes that give it back
};

// Installs the handlers (one set for the whole process); false, with errno set, when the
// wake-up pipe cannot be made. Signals that were ignored when the program started (nohup,
// a shell without job control) stay ignored.
bool Install(const Plan& plan);

// Puts back the handlers found at Install and closes the pipe.
void Uninstall();

// New bytes to take and give back the screen (the keyboard protocol adds its own once the
// terminal has answered).
void SetSequences(std::string_view take, std::string_view giveBack);

// While another program has the terminal, the handlers leave it alone.
void SetHandedOver(bool handedOver);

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
  bool Repaint = false;  // the screen was taken again after a stop: its content is gone
};
Events TakeEvents();

}  // namespace kalvor::terminal_signals
