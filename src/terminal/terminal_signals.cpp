#include "terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "system_calls/child.hpp"
#include "system_calls/io.hpp"
#include "system_calls/signals.hpp"

namespace kalvor::terminal_signals {
namespace {

// How long a signal waits for the terminal's answer to a query before it drops what came.
constexpr long kReplyGraceMs = 300;
// How long a stop passed on to the program that has the terminal waits for it to give the
// terminal back, before the shell takes it.
constexpr long kGiveBackGraceMs = 300;
// How long a command that has the terminal is given to end after SIGHUP when a signal ends the
// program, before it is killed.
constexpr long kCommandEndGraceMs = 500;

constexpr char kEscape = '\x1b';

struct Sequence {
  char Bytes[512];
  std::size_t Length = 0;
};

struct State {
  int InputFd = -1;
  int OutputFd = -1;
  termios Original{};
  termios Raw{};
  Sequence Take;
  Sequence GiveBack;
  int WakeRead = -1;
  int WakeWrite = -1;
  std::array<sys::SavedDisposition, _NSIG> Saved{};  // by signal number
  sigset_t HandlerMask{};
  bool AltStackOurs = false;
};

State gState;
volatile std::sig_atomic_t gHandedOver = 0;
volatile std::sig_atomic_t gSuspended = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gRepaint = 0;
volatile std::sig_atomic_t gAwaitingReply = 0;
void (*volatile gEndingHook)() = nullptr;

// A crash from a stack overflow needs a stack of its own to run the handler on.
alignas(16) char gAltStack[64 * 1024];

void Store(Sequence& sequence, std::string_view bytes) {
  sequence.Length = std::min(bytes.size(), sizeof sequence.Bytes);
  if (sequence.Length > 0) std::memcpy(sequence.Bytes, bytes.data(), sequence.Length);  // an empty view may hold no pointer
}

void WriteFromHandler(int fd, const Sequence& sequence) {
  sys::WriteAll(fd, std::string_view(sequence.Bytes, sequence.Length));
}

void Wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(gState.WakeWrite, &byte, 1);
}

// Reads and drops the input until a device-attributes reply (ESC [ ? digits and semicolons c),
// which answers last whatever was asked, has come, or until the grace is over; then drops
// whatever else is waiting.
void DropPendingReply() {
  if (!gAwaitingReply) return;
  gAwaitingReply = 0;
  const long deadline = sys::MonotonicMs() + kReplyGraceMs;
  int matched = 0;  // of ESC, '[', '?'; 3 while in the parameters
  bool answered = false;
  while (!answered) {
    const long left = deadline - sys::MonotonicMs();
    if (left <= 0) break;
    pollfd fd{gState.InputFd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) break;
    char buffer[256];
    const ssize_t n = read(gState.InputFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !answered; ++i) {
      const char c = buffer[i];
      if (c == kEscape) {
        matched = 1;
      } else if (matched == 1) {
        matched = c == '[' ? 2 : 0;
      } else if (matched == 2) {
        matched = c == '?' ? 3 : 0;
      } else if (matched == 3) {
        if (c == 'c') answered = true;
        if (!(c == ';' || (c >= '0' && c <= '9'))) matched = 0;
      }
    }
  }
  sys::DropPendingInput(gState.InputFd);
}

void GiveBackFromHandler() {
  if (gHandedOver || gSuspended) return;
  DropPendingReply();
  WriteFromHandler(gState.OutputFd, gState.GiveBack);
  tcsetattr(gState.InputFd, TCSANOW, &gState.Original);
}

bool InForeground() { return tcgetpgrp(gState.InputFd) == getpgrp(); }

void Retake() {
  tcsetattr(gState.InputFd, TCSANOW, &gState.Raw);
  WriteFromHandler(gState.OutputFd, gState.Take);
  gSuspended = 0;
  gRepaint = 1;
  Wake();
}

void RetakeFromAnywhere() {
  if (!gSuspended || gHandedOver) return;
  // Continued in the background (bg): the terminal is the shell's until fg.
  if (!InForeground()) return;
  Retake();
}

// One handler at a time: none of them may interrupt another half-way through a write. A
// crash inside one still reaches its own handler.
sigset_t MakeHandlerMask() {
  sigset_t mask;
  sigfillset(&mask);
  for (const int crash : sys::kCrashSignals) sigdelset(&mask, crash);
  return mask;
}

void OnEndingSignal(int signal) {
  // A terminal that no longer reads would hold the writes below for ever: an alarm, with its
  // default action and let through, ends the program then.
  sys::RestoreDefault(SIGALRM);
  constexpr int kAlarm[] = {SIGALRM};
  const sigset_t alarmOnly = sys::SignalSet(kAlarm);
  sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(2);
  if (void (*const hook)() = gEndingHook) hook();
  if (gHandedOver && sys::ChildGroup() > 0) {
    // A command has the terminal: it goes first, with every process of its own, and then the
    // terminal is put back as the user had it, whatever the command left.
    sys::EndChildFromHandler(kCommandEndGraceMs);
    WriteFromHandler(gState.OutputFd, gState.GiveBack);
    tcsetattr(gState.InputFd, TCSANOW, &gState.Original);
  } else {
    GiveBackFromHandler();
  }
  sys::DieOf(signal);
}

// The command that has the terminal, in its process group: it gets the stop too, and the shell
// takes the terminal only once that program has given it back (its line mode is on again) or a
// short while has passed.
void PassStopOn(int signal) {
  const int group = sys::ChildGroup();
  if (group <= 0) return;
  kill(-group, signal);
  sys::AwaitTerminalGivenBack(gState.InputFd, kGiveBackGraceMs);
}

void OnStop(int signal) {
  const int savedErrno = errno;
  if (gHandedOver) {
    PassStopOn(signal);
  } else {
    GiveBackFromHandler();
    gSuspended = 1;
  }
  // Stop as the default action would, with the whole process group, as the terminal's own
  // stop does: lis run by a shell that forked it stops that shell too, so that kalvor2 sees
  // its command stopped. SIGCONT resumes the program right here, and its own handler then
  // takes the terminal again.
  sys::StopGroup(signal);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  if (gHandedOver) {
    // The command is continued with the program, and given the terminal again, once the
    // program is back in the foreground (continued in the background, it waits for fg).
    sys::ContinueChildFromHandler();
  } else if (InForeground()) {
    // Whatever stopped the program (SIGSTOP gives no chance to give the terminal back) and
    // whatever the shell did meanwhile, the terminal is taken again and the screen repainted.
    Retake();
  } else {
    // Continued in the background: the terminal is the shell's until fg.
    gSuspended = 1;
  }
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  gResized = 1;
  Wake();
  errno = savedErrno;
}

bool Handle(int signal, void (*handler)(int), int extraFlags) {
  // A program continued or resized is told so even where those were ignored.
  const bool evenIfIgnored = signal == SIGCONT || signal == SIGWINCH;
  return sys::Catch(signal, handler, SA_RESTART | extraFlags, gState.HandlerMask, gState.Saved[signal], evenIfIgnored);
}

void BlockAll(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
}

}  // namespace

void LetHandledSignalsThrough() {
  sys::LetThrough(sys::SignalsThatEnd());
  constexpr int kJobControl[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGTTIN};
  sys::LetThrough(kJobControl);
}

bool Install(const Plan& plan) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gState.InputFd = plan.InputFd;
  gState.OutputFd = plan.OutputFd;
  gState.Original = plan.Original;
  gState.Raw = plan.Raw;
  Store(gState.Take, plan.Take);
  Store(gState.GiveBack, plan.GiveBack);
  gState.WakeRead = pipeFds[0];
  gState.WakeWrite = pipeFds[1];
  gHandedOver = 0;
  gSuspended = 0;
  gResized = 0;
  gRepaint = 0;
  gAwaitingReply = 0;
  gState.HandlerMask = MakeHandlerMask();

  stack_t current{};
  gState.AltStackOurs = false;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = gAltStack;
    ours.ss_size = sizeof gAltStack;
    gState.AltStackOurs = sigaltstack(&ours, nullptr) == 0;
  }

  bool ok = true;
  for (const int signal : sys::SignalsThatEnd()) {
    // A write to a reader that has gone fails with EPIPE, and a write past the file-size limit
    // with EFBIG, which the writers handle (a save past the limit says it did not save).
    if (signal == SIGPIPE || signal == SIGXFSZ) {
      ok = sys::Ignore(signal, gState.Saved[signal]) && ok;
      continue;
    }
    ok = Handle(signal, OnEndingSignal, SA_ONSTACK) && ok;
  }
  ok = Handle(SIGTSTP, OnStop, 0) && ok;
  ok = Handle(SIGCONT, OnContinue, 0) && ok;
  ok = Handle(SIGWINCH, OnResize, 0) && ok;
  return ok;
}

void Uninstall() {
  for (sys::SavedDisposition& saved : gState.Saved) PutBack(saved);
  if (gState.AltStackOurs) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    gState.AltStackOurs = false;
  }
  if (gState.WakeRead >= 0) close(gState.WakeRead);
  if (gState.WakeWrite >= 0) close(gState.WakeWrite);
  gState.WakeRead = gState.WakeWrite = -1;
}

void SetSequences(std::string_view take, std::string_view giveBack) {
  sigset_t previous;
  BlockAll(previous);
  Store(gState.Take, take);
  Store(gState.GiveBack, giveBack);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void SetEndingHook(void (*hook)()) { gEndingHook = hook; }

void SetHandedOver(bool handedOver) { gHandedOver = handedOver ? 1 : 0; }

void SetAwaitingReply(bool awaiting) { gAwaitingReply = awaiting ? 1 : 0; }

bool Suspended() { return gSuspended != 0; }

bool RetakeIfForeground() {
  sigset_t previous;
  BlockAll(previous);
  RetakeFromAnywhere();
  const bool suspended = gSuspended != 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return !suspended;
}

int WakeFd() { return gState.WakeRead; }

Events TakeEvents() {
  char buffer[64];
  while (read(gState.WakeRead, buffer, sizeof buffer) > 0) {
  }
  Events events;
  sigset_t previous;
  BlockAll(previous);
  events.Resized = gResized != 0;
  events.Repaint = gRepaint != 0;
  gResized = 0;
  gRepaint = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return events;
}

}  // namespace kalvor::terminal_signals
