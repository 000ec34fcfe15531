#include "system_calls/child.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "system_calls/io.hpp"
#include "system_calls/signals.hpp"

extern char** environ;

namespace kalvor::sys {
namespace {

constexpr int kTerminal = STDIN_FILENO;

// How long after SIGHUP a child and its own children may take to end before SIGKILL, and how
// long the caller then waits to reap it, when a signal ends the caller.
constexpr long kReapWaitMs = 300;
// The same grace, for the handlers that kEndTogether sets: shorter than the one a caller that
// runs this caller gives it, so that it has ended its own child before it is killed itself.
constexpr long kEndTogetherGraceMs = 250;
// How long a caller whose child stopped waits for the child's group to give the terminal back
// before the caller's own group stops.
constexpr long kGiveBackGraceMs = 300;

volatile std::sig_atomic_t gChild = 0;  // the child's pid, which is also its process group
termios gModes{};                       // the terminal's modes before the child started
volatile std::sig_atomic_t gHaveModes = 0;

// tcsetpgrp from a background group raises SIGTTOU unless it is held.
void GiveTerminalTo(pid_t group) {
  constexpr int kTtou[] = {SIGTTOU};
  const sigset_t ttou = SignalSet(kTtou);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(kTerminal, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The terminal back to the caller's group, if the child's group still has it.
void TakeTerminalBack(pid_t child) {
  if (child > 0 && tcgetpgrp(kTerminal) == child) GiveTerminalTo(getpgrp());
}

bool CallerInForeground() { return tcgetpgrp(kTerminal) == getpgrp(); }

// SIGINT and SIGQUIT ignored for as long as it lives.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    Ignore(SIGINT, savedInt_);
    Ignore(SIGQUIT, savedQuit_);
  }
  ~InterruptsIgnored() {
    PutBack(savedInt_);
    PutBack(savedQuit_);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  SavedDisposition savedInt_;
  SavedDisposition savedQuit_;
};

void OnEndingSignalTogether(int signal) {
  EndChildFromHandler(kEndTogetherGraceMs);
  if (gHaveModes) tcsetattr(kTerminal, TCSANOW, &gModes);
  DieOf(signal);
}

// A stop of the caller goes to the child, which has the terminal: it gives the terminal back
// and stops, and the wait for it then stops the caller's group with it.
void OnStopTogether(int signal) {
  const int savedErrno = errno;
  if (const pid_t child = gChild; child > 0) {
    kill(-child, signal);
  } else {
    StopGroup(signal);
  }
  errno = savedErrno;
}

void OnContinueTogether(int) {
  const int savedErrno = errno;
  ContinueChildFromHandler();
  errno = savedErrno;
}

// The handlers of kEndTogether for as long as it lives: every signal that would end the caller
// (but the interrupts, which are the child's, and the faults of the caller's own) ends the child
// first, and a continuation continues it.
class EndingTogether {
 public:
  explicit EndingTogether(bool active) {
    if (!active) return;
    gHaveModes = tcgetattr(kTerminal, &gModes) == 0 ? 1 : 0;
    sigset_t mask;
    sigfillset(&mask);
    for (const int crash : kCrashSignals) sigdelset(&mask, crash);
    for (const int signal : SignalsThatEnd()) {
      if (signal == SIGINT || signal == SIGQUIT) continue;
      bool crash = false;
      for (const int fault : kCrashSignals) crash = crash || fault == signal;
      if (crash) continue;
      Catch(signal, OnEndingSignalTogether, SA_RESTART, mask, saved_[signal]);
    }
    Catch(SIGTSTP, OnStopTogether, SA_RESTART, mask, saved_[SIGTSTP]);
    Catch(SIGCONT, OnContinueTogether, SA_RESTART, mask, saved_[SIGCONT], true);
  }
  ~EndingTogether() {
    for (SavedDisposition& saved : saved_) PutBack(saved);
  }
  EndingTogether(const EndingTogether&) = delete;
  EndingTogether& operator=(const EndingTogether&) = delete;

 private:
  SavedDisposition saved_[_NSIG];
};

}  // namespace

int ChildGroup() { return gChild; }

void EndChildFromHandler(long graceMs) {
  const pid_t child = gChild;
  if (child <= 0) return;
  const int savedErrno = errno;
  // The command's own children come to the caller when their parent goes, so that they are
  // reaped here: a process that has ended but is not reaped still counts as one of the group.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  kill(-child, SIGHUP);
  kill(-child, SIGCONT);  // a stopped process acts on SIGHUP only once it runs
  bool reaped = false;
  const auto reap = [&] {
    for (;;) {
      const pid_t got = waitpid(-child, nullptr, WNOHANG);
      if (got == child) reaped = true;
      if (got <= 0) {
        // Reaped here, or already by the caller's own wait (ECHILD).
        if (got < 0 && errno == ECHILD) reaped = true;
        return reaped;
      }
    }
  };
  // The group is gone once its leader is reaped and no other member is left.
  const auto groupGone = [&] { return reap() && kill(-child, 0) != 0; };
  for (const long deadline = MonotonicMs() + graceMs; !groupGone() && MonotonicMs() < deadline;) SleepMs(5);
  if (!groupGone()) {
    kill(-child, SIGKILL);
    for (const long deadline = MonotonicMs() + kReapWaitMs; !reap() && MonotonicMs() < deadline;) SleepMs(5);
  }
  TakeTerminalBack(child);
  gChild = 0;
  errno = savedErrno;
}

void AwaitTerminalGivenBack(int terminal, long graceMs) {
  for (const long deadline = MonotonicMs() + graceMs; MonotonicMs() < deadline;) {
    termios now{};
    if (tcgetattr(terminal, &now) != 0 || (now.c_lflag & ICANON) != 0) return;
    SleepMs(5);
  }
}

void ContinueChildFromHandler() {
  const pid_t child = gChild;
  if (child <= 0 || !CallerInForeground()) return;
  GiveTerminalTo(child);
  kill(-child, SIGCONT);
}

int RunChildInForeground(const char* file, char* const argv[], char* const environment[], int* status,
                         WhileChildRuns ending) {
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    posix_spawnattr_destroy(&attributes);
    return error;
  }
  // What the caller ignores while the child runs are the child's own, with their defaults;
  // so are the signals a full-screen caller ignores for itself, whose errors it handles (an
  // ignored signal would stay ignored through the exec): a pipeline run from the notes
  // command still ends its writer when the reader goes.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);  // ignored by the program, which handles EPIPE itself
  sigaddset(&defaults, SIGXFSZ);  // ignored by kalvor2 so that a save past a size limit fails
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, given the terminal by the child itself before the exec, so that it
  // never reads the terminal from the background.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  const bool foreground = isatty(kTerminal) == 1 && CallerInForeground();
  if (foreground) posix_spawn_file_actions_addtcsetpgrp_np(&actions, kTerminal);

  int error = 0;
  {
    const InterruptsIgnored ignored;
    const EndingTogether together(ending == WhileChildRuns::kEndTogether);
    pid_t child = 0;
    {
      // Recorded before a signal can ask for it, so that no child is ever missed; the child
      // starts with the signals the caller had let through.
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &before);
      posix_spawnattr_setsigmask(&attributes, &before);
      error = posix_spawnp(&child, file, &actions, &attributes, argv, environment != nullptr ? environment : environ);
      if (error == 0) gChild = child;
      // A child that gave itself the terminal and then failed to start has gone with it.
      if (error != 0 && foreground && !CallerInForeground()) GiveTerminalTo(getpgrp());
      sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    if (error == 0) {
      int childStatus = 0;
      for (;;) {
        const pid_t got = RetryOnEintr([&] { return waitpid(child, &childStatus, WUNTRACED); });
        if (got != child || !WIFSTOPPED(childStatus)) break;
        // Stopped from the terminal: the caller's process group stops too, so that its shell
        // sees the job stopped (a shell between the caller and its own caller included), and
        // the caller takes the child along when it is continued. The rest of the child's group
        // (lis, under a dash that forked it) may still be giving the terminal back.
        if (foreground) AwaitTerminalGivenBack(kTerminal, kGiveBackGraceMs);
        TakeTerminalBack(child);
        StopGroup(SIGTSTP);
        ContinueChildFromHandler();
      }
      if (status != nullptr) *status = childStatus;
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &before);
      gChild = 0;
      TakeTerminalBack(child);
      sigprocmask(SIG_SETMASK, &before, nullptr);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace kalvor::sys
