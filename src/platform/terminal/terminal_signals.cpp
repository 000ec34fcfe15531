#include "platform/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/unfinished_save.hpp"
#include "system/io.hpp"
#include "system/signals.hpp"

namespace kalvor::terminal_signals {
namespace {

// Signals whose default action ends the program: the terminal is given back first, then
// the program dies of the same signal, so that its parent sees what happened.
constexpr auto kEndingSignals = sys::kEndingSignals;
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr std::array kOtherSignals = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kSignalCount = kEndingSignals.size() + kCrashSignals.size() + kOtherSignals.size();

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
  std::array<sys::SavedDisposition, kSignalCount> Saved{};
  sigset_t HandlerMask{};
  bool AltStackOurs = false;
};

State gState;
volatile std::sig_atomic_t gHandedOver = 0;
volatile std::sig_atomic_t gSuspended = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gRepaint = 0;

// A crash from a stack overflow needs a stack of its own to run the handler on.
alignas(16) char gAltStack[64 * 1024];

void Store(Sequence& sequence, std::string_view bytes) {
  sequence.Length = std::min(bytes.size(), sizeof sequence.Bytes);
  std::memcpy(sequence.Bytes, bytes.data(), sequence.Length);
}

void WriteFromHandler(int fd, const Sequence& sequence) {
  sys::WriteAll(fd, std::string_view(sequence.Bytes, sequence.Length));
}

void Wake() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(gState.WakeWrite, &byte, 1);
}

void GiveBackFromHandler() {
  if (gHandedOver || gSuspended) return;
  WriteFromHandler(gState.OutputFd, gState.GiveBack);
  tcsetattr(gState.InputFd, TCSANOW, &gState.Original);
}

void RetakeFromAnywhere() {
  if (!gSuspended || gHandedOver) return;
  // Continued in the background (bg): the terminal is the shell's until fg.
  if (tcgetpgrp(gState.InputFd) != getpgrp()) return;
  tcsetattr(gState.InputFd, TCSANOW, &gState.Raw);
  WriteFromHandler(gState.OutputFd, gState.Take);
  gSuspended = 0;
  gRepaint = 1;
  Wake();
}

// One handler at a time: none of them may interrupt another half-way through a write. A
// crash inside one still reaches its own handler.
sigset_t MakeHandlerMask() {
  sigset_t mask;
  sigfillset(&mask);
  for (const int crash : kCrashSignals) sigdelset(&mask, crash);
  return mask;
}

void OnEndingSignal(int signal) {
  // A terminal that no longer reads would hold the write below for ever.
  alarm(2);
  unfinished_save::UndoFromSignalHandler();
  GiveBackFromHandler();
  sys::DieOf(signal);
}

void OnStop(int signal) {
  const int savedErrno = errno;
  GiveBackFromHandler();
  if (!gHandedOver) gSuspended = 1;
  // Stop as the default action would; SIGCONT resumes the program right here.
  sys::ActByDefault(signal);
  struct sigaction again {};
  again.sa_handler = OnStop;
  again.sa_flags = SA_RESTART;
  again.sa_mask = gState.HandlerMask;
  sigaction(signal, &again, nullptr);
  RetakeFromAnywhere();
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  RetakeFromAnywhere();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  gResized = 1;
  Wake();
  errno = savedErrno;
}

bool Handle(std::size_t slot, int signal, void (*handler)(int), int extraFlags) {
  // A program continued or resized is told so even where those were ignored.
  const bool evenIfIgnored = signal == SIGCONT || signal == SIGWINCH;
  return sys::Catch(signal, handler, SA_RESTART | extraFlags, gState.HandlerMask, gState.Saved[slot], evenIfIgnored);
}

void BlockAll(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
}

}  // namespace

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
  gState.HandlerMask = MakeHandlerMask();

  stack_t current{};
  gState.AltStackOurs = false;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = gAltStack;
    ours.ss_size = sizeof gAltStack;
    gState.AltStackOurs = sigaltstack(&ours, nullptr) == 0;
  }

  std::size_t slot = 0;
  bool ok = true;
  for (const int signal : kEndingSignals) ok = Handle(slot++, signal, OnEndingSignal, 0) && ok;
  for (const int signal : kCrashSignals) ok = Handle(slot++, signal, OnEndingSignal, SA_ONSTACK) && ok;
  ok = Handle(slot++, SIGTSTP, OnStop, 0) && ok;
  ok = Handle(slot++, SIGCONT, OnContinue, 0) && ok;
  ok = Handle(slot++, SIGWINCH, OnResize, 0) && ok;
  // Past a file-size limit a write fails with EFBIG, which a save reports, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  return ok;
}

void Uninstall() {
  for (sys::SavedDisposition& saved : gState.Saved) sys::PutBack(saved);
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

void SetHandedOver(bool handedOver) { gHandedOver = handedOver ? 1 : 0; }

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
