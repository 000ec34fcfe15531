// Starting another program in the foreground and waiting for it, as system() does, but as a
// job of its own: the child runs in a process group of its own that has the terminal while it
// runs, so that it can be stopped, continued and ended as a whole.
#pragma once

namespace kalvor::sys {

// What becomes of the caller's ending signals while the child runs.
enum class WhileChildRuns {
  kCallerHandles,  // the caller's own handlers call EndChildFromHandler (kalvor2's terminal handling)
  kEndTogether,    // handlers set for the run end the child, put the terminal modes back and end the caller;
                   // a stop of the caller is passed to the child, and so stops them both
};

// Starts `file` (looked up in the program's own PATH when it has no slash) with `argv` and
// `environment` (the program's own when it is null), and waits for it to end. While it runs,
// Ctrl+C and Ctrl+\ are the child's: the caller ignores SIGINT and SIGQUIT, the child gets
// their default actions, and those of SIGPIPE and SIGXFSZ, whatever the caller does with them.
// When the caller leads the terminal's foreground, the child's process group is given the
// terminal and the caller takes it back after; a child stopped from the terminal (Ctrl+Z)
// stops the caller's whole process group too, and when the caller is continued in the
// foreground so is the child.
// Gives 0 when the child ran (whatever its exit status, kept in `status` when given), or the
// error that kept it from starting.
int RunChildInForeground(const char* file, char* const argv[], char* const environment[] = nullptr,
                         int* status = nullptr, WhileChildRuns ending = WhileChildRuns::kCallerHandles);

// The process group of the child that RunChildInForeground runs, 0 when none runs.
// Async-signal-safe.
int ChildGroup();

// Ends the running child's process group, if there is one: SIGHUP (with SIGCONT for a stopped
// one), then after `graceMs` SIGKILL to whatever is left; waits a short while for the child,
// and takes the terminal back for the caller's group. For a handler of a signal that ends the
// caller, so that no process of the child outlives it. Async-signal-safe.
void EndChildFromHandler(long graceMs);

// Gives the terminal to the running child's group and continues it, when the caller is in the
// terminal's foreground (it was stopped together with the child and has been brought back).
// Async-signal-safe.
void ContinueChildFromHandler();

// Waits until the programs that had the terminal have given it back after a stop (its line
// mode is on again) or `graceMs` have passed, so that the shell takes the terminal only then:
// a program still giving it back would write over the shell's report, or switch the screen
// away from it. Async-signal-safe.
void AwaitTerminalGivenBack(int terminal, long graceMs);

}  // namespace kalvor::sys
