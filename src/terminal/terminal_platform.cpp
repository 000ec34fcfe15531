#include "terminal/terminal_platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/run_time_error.hpp"
#include "posix_platform/command_runner.hpp"
#include "posix_platform/self_check.hpp"
#include "posix_platform/unfinished_save.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/keyboard_protocol.hpp"
#include "terminal/tty_mode.hpp"
#include "system_calls/io.hpp"
#include "system_calls/raw_mode.hpp"
#include "terminal/terminal_signals.hpp"

namespace kalvor {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the end of the program waits for the terminal's answer to the keyboard query, so
// that the answer does not land in the shell.
constexpr auto kNegotiationGrace = std::chrono::milliseconds(300);

// Asks whether the terminal has synchronized output (a mode request for private mode 2026);
// sent before the keyboard query, whose device-attributes request every terminal answers
// last.
constexpr std::string_view kSynchronizedOutputQuery = "\x1b[?2026$p";

// How often a program continued in the background looks whether it is back in front.
constexpr auto kSuspendedLookAgain = std::chrono::milliseconds(250);

// The exit status when the terminal goes away under the program, as if SIGHUP had ended it.
constexpr int kHungUpStatus = 128 + SIGHUP;

std::string NotATerminal(const char* stream, int fd) {
  return std::string(stream) + (fcntl(fd, F_GETFD) < 0 ? " is not open" : " is not a terminal");
}

class TerminalSession final : public TerminalPlatform {
 public:
  TerminalSession(const Options& options, const termios& original)
      : in_(options.InputFd), out_(options.OutputFd), original_(original), raw_(sys::RawModeOf(original)),
        writer_(options.Colours, options.Glyphs, options.Caps), take_(TakeScreenSequence(options.Caps)),
        giveBack_(GiveScreenBackSequence(options.Caps)), hidesCursor_(options.Caps.HideCursor) {}
  ~TerminalSession() override { Restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Start(std::string& error);

  CommandOutcome RunCommand(std::string_view commandLine) override;
  ExecutableCheck VerifyExecutable() override {
    checkError_ = 0;
    return CheckRunningExecutable(&checkError_);
  }
  std::string ExecutableCheckCause() override { return checkError_ != 0 ? std::strerror(checkError_) : ""; }

 private:
  void GiveBack() override;
  void Pump(Intake why) override;
  bool Wait(const Waiting& waiting) override;
  void Write(const Screen& frame) override;

  void PollOnce(std::optional<SteadyClock::time_point> deadline);
  void PumpReadyInput(bool afterDrainingRead = false);
  bool ReadInput();
  void Collect();
  void TerminalGone();

  void CheckSize();
  void HandleSignalEvents();
  void HandOver();
  void TakeBack();
  void AwaitNegotiation();
  void UpdateSignalSequences();
  void WriteAll(std::string_view bytes);

  int in_;
  int out_;
  termios original_;
  termios raw_;
  FrameWriter writer_;
  const std::string take_;      // the screen taken over, as this terminal can
  const std::string giveBack_;  // and given back
  const bool hidesCursor_;      // the take hides the cursor

  // The screen taken over, then `keyboard` (keyboard modes live on the alternate screen).
  // Whatever modes a command left on are reset on the way in and out.
  std::string TakeScreenWith(std::string_view keyboard) const {
    return take_ + std::string(kOtherProgramsModesOff) + std::string(keyboard);
  }
  // `keyboard` withdrawn first, then the screen given back.
  std::string GiveScreenBackWith(std::string_view keyboard) const {
    return std::string(keyboard) + std::string(kOtherProgramsModesOff) + giveBack_;
  }
  KeyDecoder decoder_;
  KeyboardProtocol protocol_;
  bool signalsInstalled_ = false;
  bool taken_ = false;
  bool outputBroken_ = false;
  int checkError_ = 0;  // why the executable could not be read for its check
  bool inputDrained_ = false;   // the last read took less than it asked for: all there was
  bool waitedForKey_ = false;   // a wait for a key came since input was last taken in
};

bool TerminalSession::Start(std::string& error) {
  const std::string take = TakeScreenWith({});
  const std::string giveBack = GiveScreenBackWith({});
  const terminal_signals::Plan plan{in_, out_, original_, raw_, take, giveBack};
  if (!terminal_signals::Install(plan)) {
    error = std::string("cannot set up the signal handling: ") + std::strerror(errno);
    terminal_signals::Uninstall();
    return false;
  }
  signalsInstalled_ = true;
  // A signal that ends the program first undoes a save it cut short: no temporary file stays,
  // and a file being rewritten in place gets its old bytes back.
  terminal_signals::SetEndingHook(unfinished_save::UndoFromSignalHandler);
  if (sys::RetryOnEintr([&] { return tcsetattr(in_, TCSADRAIN, &raw_); }) != 0) {
    error = std::string("cannot set the terminal's keyboard mode: ") + std::strerror(errno);
    terminal_signals::Uninstall();
    signalsInstalled_ = false;
    return false;
  }
  taken_ = true;
  // The keyboard modes live on the alternate screen, so they go after it; the answers to the
  // queries come back in the order asked, the keyboard's last.
  std::string start(kSynchronizedOutputQuery);
  start += protocol_.EnterSequence();
  WriteAll(std::string(KeyboardProtocol::kUserScreenQuery) + TakeScreenWith(start));
  if (hidesCursor_) writer_.InvalidateWithCursorHidden();
  terminal_signals::SetAwaitingReply(protocol_.Negotiating());
  UpdateSignalSequences();
  CheckSize();
  return true;
}

void TerminalSession::GiveBack() {
  if (taken_ && !terminal_signals::Suspended()) {
    if (protocol_.Negotiating()) AwaitNegotiation();
    const std::string end = GiveScreenBackWith(protocol_.WithdrawMode());
    // From here on a signal finds the terminal already given back.
    terminal_signals::SetHandedOver(true);
    WriteAll(end);
    // A late answer is read and dropped, still raw, rather than flushed.
    if (protocol_.Negotiating()) sys::DropPendingInput(in_);
    sys::RetryOnEintr([&] { return tcsetattr(in_, TCSADRAIN, &original_); });
  }
  taken_ = false;
  if (signalsInstalled_) terminal_signals::Uninstall();
  signalsInstalled_ = false;
}

void TerminalSession::Pump(Intake why) {
  switch (why) {
    case Intake::kNextKey: {
      // Right after a key whose read took less than it asked for, and so all there was, with
      // no key after it, asking the kernel again would cost a call for nothing: a paced key
      // costs its poll, its read and the frame's write. Anything but the next key (a pause
      // above all, which must know what was typed before it) asks.
      const bool drained = waitedForKey_ && inputDrained_ && KeysWaiting() == 0;
      waitedForKey_ = false;
      PumpReadyInput(drained);
      return;
    }
    case Intake::kWaitBegins:
      waitedForKey_ = false;
      PumpReadyInput();
      return;
    case Intake::kDiscard:
      waitedForKey_ = false;
      // Bounded, so that a flood of input cannot keep the program here.
      for (int round = 0; round < 64 && !InputGone(); ++round) {
        ClearKeys();
        int pending = 0;
        if (ioctl(in_, FIONREAD, &pending) != 0 || pending <= 0) break;
        PumpReadyInput();
      }
      return;
  }
}

bool TerminalSession::Wait(const Waiting& waiting) {
  PollOnce(waiting.Deadline);
  waitedForKey_ = waiting.What == Waiting::For::kKey;
  return true;
}

CommandOutcome TerminalSession::RunCommand(std::string_view commandLine) {
  // The command gets the terminal showing what was last presented.
  waitedForKey_ = false;
  DrawPresented();
  HandOver();
  const CommandOutcome outcome = RunThroughInterpreter(commandLine);
  TakeBack();
  return outcome;
}

void TerminalSession::HandOver() {
  // The terminal's answer to the keyboard query belongs to the program, not to the command.
  if (protocol_.Negotiating()) AwaitNegotiation();
  // A sequence cut short now would swallow the first key typed after the command.
  decoder_.Flush();
  Collect();
  const std::string bytes = GiveScreenBackWith(protocol_.WithdrawMode());
  terminal_signals::SetHandedOver(true);
  WriteAll(bytes);
  sys::RetryOnEintr([&] { return tcsetattr(in_, TCSADRAIN, &original_); });
}

void TerminalSession::TakeBack() {
  sys::RetryOnEintr([&] { return tcsetattr(in_, TCSADRAIN, &raw_); });
  // Keyboard flags the command pushed and left, on the user's screen and on the alternate
  // one, are emptied before the panel's own go back on.
  using KittyScreen = KeyboardProtocol::Screen;
  WriteAll(protocol_.ForeignFlagsReset(KittyScreen::kUser) +
           TakeScreenWith(protocol_.ForeignFlagsReset(KittyScreen::kAlternate) + std::string(protocol_.ReinstateMode())));
  terminal_signals::SetHandedOver(false);
  UpdateSignalSequences();
  // Whatever the command left on the screen, the panel is drawn afresh; the take hid the
  // cursor already.
  if (hidesCursor_) {
    writer_.InvalidateWithCursorHidden();
  } else {
    writer_.Invalidate();
  }
  CheckSize();
}

void TerminalSession::UpdateSignalSequences() {
  // The handlers cannot ask the protocol; they get its current undo and redo ready-made.
  terminal_signals::SetSequences(TakeScreenWith(protocol_.ReinstateBytes()),
                                 GiveScreenBackWith(protocol_.WithdrawBytes()));
}

void TerminalSession::PollOnce(std::optional<SteadyClock::time_point> deadline) {
  std::optional<SteadyClock::time_point> wakeAt = deadline;
  if (terminal_signals::Suspended() && !terminal_signals::RetakeIfForeground()) {
    // Continued in the background: the terminal is the shell's. Stop the way a background
    // job that wants its terminal stops, until fg continues it; look again now and then in
    // case the stop does not come (SIGTTIN ignored, an orphaned process group).
    raise(SIGTTIN);
    const auto lookAgain = SteadyClock::now() + kSuspendedLookAgain;
    if (terminal_signals::Suspended() && (!wakeAt || lookAgain < *wakeAt)) wakeAt = lookAgain;
  }
  // A sequence cut short is taken as it stands once the decoder's time-out has passed.
  if (const auto cutShort = decoder_.Deadline(); cutShort && (!wakeAt || *cutShort < *wakeAt)) wakeAt = cutShort;
  int timeoutMs = -1;
  if (wakeAt) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - SteadyClock::now());
    timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000));
  }
  pollfd fds[2] = {{in_, POLLIN, 0}, {terminal_signals::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready < 0 && errno != EINTR) TerminalGone();
  if (ready > 0) {
    if (fds[1].revents & POLLIN) HandleSignalEvents();
    if (fds[0].revents & POLLIN) {
      if (!ReadInput()) TerminalGone();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      TerminalGone();
    }
  }
  decoder_.AdvanceTo(SteadyClock::now());
  Collect();
}

void TerminalSession::PumpReadyInput(bool afterDrainingRead) {
  // What has already arrived, without a wait: asking the kernel how much is pending costs
  // no poll, so a key costs one poll, the one that waits for it. Input is read only while
  // fewer keys than the core's bound wait, and no more than the room left, so that a flood of
  // typed-ahead keys stays in the kernel, whose flow control holds it back, rather than in
  // the program's memory.
  if (KeysWaiting() >= kKeysWaitingBound) return;
  // After a read that drained the kernel, what arrives meanwhile ends the next poll at once.
  const bool drained = afterDrainingRead;
  int pending = 0;
  if (!drained && ioctl(in_, FIONREAD, &pending) == 0 && pending > 0) {
    if (!ReadInput()) TerminalGone();
  } else {
    // The rest of a sequence cut short may be waiting in the kernel still; only once nothing
    // is left there has the time-out its say.
    decoder_.AdvanceTo(SteadyClock::now());
  }
  Collect();
}

bool TerminalSession::ReadInput() {
  char buffer[4096];
  // Every key takes at least one byte, so the keys waiting stay within the bound.
  const std::size_t room = kKeysWaitingBound - std::min(KeysWaiting(), kKeysWaitingBound - 1);
  const std::size_t asked = std::min(sizeof buffer, room);
  const ssize_t n = read(in_, buffer, asked);
  inputDrained_ = n > 0 && static_cast<std::size_t>(n) < asked;
  if (n > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), SteadyClock::now());
    return true;
  }
  // End of file or an I/O error: the terminal has hung up.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

void TerminalSession::Collect() {
  DecodedInput input;
  SteadyClock::time_point arrival;
  while (decoder_.Next(input, arrival)) {
    switch (input.Type) {
      case DecodedInput::Kind::kKeyInput:
        Deliver(input.Input, arrival);
        break;
      case DecodedInput::Kind::kSynchronizedOutput:
        writer_.UseSynchronizedOutput(input.Value == 1 || input.Value == 2);
        break;
      case DecodedInput::Kind::kProtocolFlags:
      case DecodedInput::Kind::kDeviceAttributes:
        if (const std::string_view reply = protocol_.OnInput(input); !reply.empty()) {
          WriteAll(reply);
          UpdateSignalSequences();
        }
        terminal_signals::SetAwaitingReply(protocol_.Negotiating());
        break;
    }
  }
}

// Once the terminal is gone every wait ends at once and every read says so: the program ends
// at its next read with the status of a hang-up.
void TerminalSession::TerminalGone() { SetInputGone(kHungUpStatus); }

void TerminalSession::Write(const Screen& frame) {
  if (!taken_ || terminal_signals::Suspended()) return;
  const std::string bytes = writer_.Render(frame);
  if (!bytes.empty()) WriteAll(bytes);
}

void TerminalSession::CheckSize() {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    writer_.Resize(size.ws_row, size.ws_col);
  } else {
    // A terminal that does not know its size (a serial line) is taken to fit the panel.
    writer_.Resize(kScreenRows, kScreenColumns);
  }
  SetFits(writer_.Placement().Fits);
}

void TerminalSession::HandleSignalEvents() {
  const terminal_signals::Events events = terminal_signals::TakeEvents();
  if (events.Repaint) writer_.Invalidate();
  if (events.Resized || events.Repaint) CheckSize();
  DrawPresented();
}

void TerminalSession::AwaitNegotiation() {
  const auto deadline = SteadyClock::now() + kNegotiationGrace;
  while (protocol_.Negotiating()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return;
    pollfd fd{in_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0 || !(fd.revents & POLLIN) || !ReadInput()) return;
    Collect();
  }
}

void TerminalSession::WriteAll(std::string_view bytes) {
  // Once the terminal is gone, the input side notices and ends the program.
  if (!outputBroken_ && !sys::WriteAll(out_, bytes)) outputBroken_ = true;
}

}  // namespace

std::unique_ptr<TerminalPlatform> TerminalPlatform::Open(std::string& error) {
  if (!isatty(STDIN_FILENO)) {
    error = NotATerminal("standard input", STDIN_FILENO);
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = NotATerminal("standard output", STDOUT_FILENO);
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) {
    error = "the terminal (TERM=dumb) cannot show a full-screen program";
    return nullptr;
  }
  const char* screenSession = std::getenv("STY");
  const bool inGnuScreen = screenSession != nullptr && *screenSession != '\0';
  // COLORTERM comes through GNU screen from the terminal around it, and says nothing of
  // screen, which (4.9, Debian's) shows 24-bit colours as none at all: there TERM's entry
  // alone tells the colours.
  const char* colorTerm = inGnuScreen ? nullptr : std::getenv("COLORTERM");
  Options options;
  const TerminalDescription terminal = DescribeTerminal(term, colorTerm, std::getenv("NO_COLOR"), STDOUT_FILENO);
  options.Colours = terminal.Colours;
  options.Caps = terminal.Caps;
  if (inGnuScreen) {
    // Inside GNU screen, whatever TERM says (xterm-256color is a common setting): it repeats
    // nothing and erases in the default colours (its bce is off unless asked for), and it
    // ignores the alternate screen unless `altscreen on` is set, which Debian's
    // /etc/screenrc does not do; screen answers no question that would tell.
    options.Caps.Repeat = false;
    options.Caps.BackgroundColourErase = false;
    options.Caps.AlternateScreenMayBeIgnored = true;
  }
  options.Glyphs = GlyphModeOfEnvironment();
  return Open(options, error);
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::Open(const Options& options, std::string& error) {
  if (!isatty(options.InputFd)) {
    error = NotATerminal("standard input", options.InputFd);
    return nullptr;
  }
  if (!isatty(options.OutputFd)) {
    error = NotATerminal("standard output", options.OutputFd);
    return nullptr;
  }
  if (Session::SomeSessionTookOver()) {
    error = "the terminal is already taken";
    return nullptr;
  }
  termios original{};
  if (tcgetattr(options.InputFd, &original) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  auto session = std::make_unique<TerminalSession>(options, original);
  if (!session->Start(error)) return nullptr;
  session->TakeOver();
  return session;
}

}  // namespace kalvor
