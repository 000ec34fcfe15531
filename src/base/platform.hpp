// What the program needs of the machine: show the model screen, read key presses, wait for a
// key press with a time-out, run a command line, keep its files, verify its own executable. The real terminal
// and the scripted platform of the tests both implement it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "base/key_event.hpp"
#include "base/screen.hpp"

namespace kalvor {

enum class CommandOutcome {
  kRan,            // the interpreter ran (whatever the command itself did)
  kNoMemory,       // the interpreter could not be started for lack of memory
  kCannotStart,    // the interpreter could not be started for any other reason
};

enum class ExecutableCheck {
  kIntact,      // the executable carries a seal that matches it
  kAltered,     // it was read, and its seal is missing or does not match
  kUnreadable,  // it could not be read (no /proc and no path to it, or no right to read it)
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The screen as it stands; the program is about to block (read a key, pause, run a
  // command, end). The platform shows it, at the latest before it blocks.
  virtual void Present(const Screen& screen) = 0;

  // Waits without time-out for one key press and takes it out of the type-ahead.
  virtual KeyEvent ReadKey() = 0;

  // Waits until a key is pressed (a bare modifier included, a release not) or `timeout`
  // has passed; no time-out when it is empty. Keys already waiting when the wait begins do
  // not end it. Nothing is consumed: a press that gives a KeyEvent stays to be read.
  // Returns true when a key press ended the wait.
  virtual bool WaitForKeyPress(std::optional<std::chrono::microseconds> timeout) = 0;

  // Drops every key press waiting in the type-ahead.
  virtual void DiscardTypeAhead() = 0;

  // Runs the command line through the command interpreter and waits for it to end. The
  // terminal is the command's meanwhile, showing what was last presented.
  virtual CommandOutcome RunCommand(std::string_view commandLine) = 0;

  // The files the program reads and saves by name.
  virtual FileSystem& Files() = 0;

  // Whether the program's own executable carries an intact seal.
  virtual ExecutableCheck VerifyExecutable() = 0;

  // Why the last VerifyExecutable could not read the executable, in the system's words ("Too
  // many open files"); empty when it could, or when there is nothing more to say.
  virtual std::string ExecutableCheckCause() { return {}; }
};

}  // namespace kalvor
