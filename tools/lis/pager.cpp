#include "pager.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "base/utf8.hpp"
#include "page_text.hpp"
#include "page_view.hpp"
#include "system/io.hpp"
#include "system/raw_mode.hpp"
#include "terminal/terminal_signals.hpp"

namespace lis {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Long enough for the rest of an escape sequence to arrive over a slow link, short enough
// that a lone Esc still feels immediate.
constexpr int kSequenceWaitMs = 50;

namespace terminal_signals = kalvor::sys::terminal_signals;

void WriteAll(int fd, std::string_view bytes) {
  kalvor::sys::WriteAll(fd, bytes);  // when the terminal has gone there is nothing more to show
}

// Raw keys for as long as it lives, with the signal handling that kalvor2 has too: a signal
// that ends the viewer gives the terminal back and then ends it by that same signal, a stop
// gives it back and the continuation takes it again, and resizes and continuations wake the
// wait for a key.
class RawTerminal {
 public:
  explicit RawTerminal(bool alternateScreen)
      : take_(alternateScreen ? "\x1b[?1049h\x1b[?25l" : ""), giveBack_(alternateScreen ? "\x1b[?25h\x1b[?1049l" : "") {
    if (::tcgetattr(kIn, &saved_) != 0) return;
    const termios raw = kalvor::sys::RawModeOf(saved_);
    if (!terminal_signals::Install({kIn, kOut, saved_, raw, take_, giveBack_})) {
      terminal_signals::Uninstall();
      return;
    }
    // The pager drops keys typed before it began; a wait for a key after a report takes a key
    // typed as soon as the report showed.
    const int when = alternateScreen ? TCSAFLUSH : TCSADRAIN;
    if (kalvor::sys::RetryOnEintr([&] { return ::tcsetattr(kIn, when, &raw); }) != 0) {
      terminal_signals::Uninstall();
      return;
    }
    active_ = true;
    WriteAll(kOut, take_);
  }

  ~RawTerminal() {
    if (!active_) return;
    // From here on a signal finds the terminal already given back.
    terminal_signals::SetHandedOver(true);
    if (!terminal_signals::Suspended()) {
      WriteAll(kOut, giveBack_);
      kalvor::sys::RetryOnEintr([&] { return ::tcsetattr(kIn, TCSAFLUSH, &saved_); });
    }
    terminal_signals::Uninstall();
  }

  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool Active() const { return active_; }

  // Waits up to `timeoutMs` (forever when negative) for a byte. Nothing when the time ran
  // out or a signal came first; -1 when the terminal cannot be read any more.
  std::optional<int> NextByte(int timeoutMs) {
    if (terminal_signals::Suspended() && !terminal_signals::RetakeIfForeground()) {
      // Continued in the background: wait, stopped as a background job that wants its
      // terminal is, until fg continues the viewer and the terminal is taken again.
      ::raise(SIGTTIN);
      return std::nullopt;
    }
    pollfd fds[2] = {{kIn, POLLIN, 0}, {terminal_signals::WakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) return errno == EINTR ? std::nullopt : std::optional<int>(-1);
    if (ready == 0) return std::nullopt;
    if (fds[1].revents & POLLIN) {
      const terminal_signals::Events events = terminal_signals::TakeEvents();
      resized_ = resized_ || events.Resized;
      repaint_ = repaint_ || events.Repaint;
      return std::nullopt;
    }
    if (!(fds[0].revents & POLLIN)) return -1;  // hung up
    unsigned char byte = 0;
    const ssize_t n = ::read(kIn, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::nullopt;
    return -1;
  }

  // Whether the terminal was resized, or taken again after a stop (its screen is gone), since
  // the last call.
  bool TakeResized() { return std::exchange(resized_, false); }
  bool TakeRepaint() { return std::exchange(repaint_, false); }

 private:
  std::string_view take_;
  std::string_view giveBack_;
  bool active_ = false;
  termios saved_{};
  bool resized_ = false;
  bool repaint_ = false;
};

// The action of an escape sequence whose introducer ('[' or 'O') has been read.
Action ReadSequence(RawTerminal& terminal, int introducer) {
  std::string parameters;
  for (int length = 0; length < 32; ++length) {
    const std::optional<int> byte = terminal.NextByte(kSequenceWaitMs);
    if (!byte || *byte < 0) return Action::kNone;
    const char c = static_cast<char>(*byte);
    if (introducer == '[' && c >= 0x20 && c <= 0x3F) {
      parameters.push_back(c);
      continue;
    }
    const int first = parameters.empty() ? 0 : std::atoi(parameters.c_str());
    switch (c) {
      case 'A': return Action::kLineUp;
      case 'B': return Action::kLineDown;
      case 'H': return Action::kHome;
      case 'F': return Action::kEnd;
      case '~':
        switch (first) {
          case 1: case 7: return Action::kHome;
          case 4: case 8: return Action::kEnd;
          case 5: return Action::kPageUp;
          case 6: return Action::kPageDown;
          default: return Action::kNone;
        }
      case 'u':  // a terminal still reporting keys by the kitty protocol
        switch (first) {
          case 27: case 'q': case 'Q': return Action::kQuit;
          case ' ': return Action::kPageDown;
          default: return Action::kNone;
        }
      default: return Action::kNone;
    }
  }
  return Action::kNone;
}

// The next action the user asks for; nothing when a signal came first.
std::optional<Action> ReadAction(RawTerminal& terminal) {
  const std::optional<int> byte = terminal.NextByte(-1);
  if (!byte) return std::nullopt;
  switch (*byte) {
    case 27: {
      const std::optional<int> next = terminal.NextByte(kSequenceWaitMs);
      if (!next) return Action::kQuit;  // a lone Esc
      if (*next < 0) return Action::kQuit;
      if (*next == '[' || *next == 'O') return ReadSequence(terminal, *next);
      if (*next == 27) return Action::kQuit;
      return Action::kNone;  // Alt with a key
    }
    default: return ActionOfByte(*byte);
  }
}

PageSize TerminalSize() {
  winsize ws{};
  PageSize size;
  if (::ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.Rows = ws.ws_row;
    size.Columns = ws.ws_col;
  }
  size.Rows = std::max(size.Rows, 2);
  return size;
}

// The page on the terminal, drawn whenever it moves, the terminal is resized or taken again.
class Pager {
 public:
  Pager(std::string_view file, std::string_view title, bool utf8) : view_(file, title, utf8, TerminalSize()) {}

  void Run(RawTerminal& terminal) {
    Draw();
    for (;;) {
      const std::optional<Action> action = ReadAction(terminal);
      const bool resized = terminal.TakeResized();
      if (resized) view_.Resize(TerminalSize());
      if (terminal.TakeRepaint() || resized) Draw();
      if (!action) continue;
      if (*action == Action::kQuit) return;
      if (view_.Apply(*action)) Draw();
    }
  }

 private:
  void Draw() const {
    const PageFrame page = view_.Frame();
    std::string frame = "\x1b[H";
    for (const std::string& row : page.Rows) {
      frame += row;
      frame += "\x1b[K\r\n";
    }
    frame += "\x1b[7m";
    frame += page.Status;
    frame += "\x1b[0m\x1b[K";
    WriteAll(kOut, frame);
  }

  PageView view_;
};

}  // namespace

void Page(std::string_view file, std::string_view title, bool utf8) {
  Pager pager(file, title, utf8);
  RawTerminal terminal(true);
  if (!terminal.Active()) {
    WriteAll(kOut, file);
    return;
  }
  pager.Run(terminal);
}

void WaitForKey(std::string_view prompt) {
  // The keyboard is raw before the prompt shows: a key typed as soon as it is read must not be
  // thrown away by the switch to raw mode.
  RawTerminal terminal(false);
  WriteAll(STDERR_FILENO, prompt);
  if (!terminal.Active()) return;
  for (;;) {
    const std::optional<int> byte = terminal.NextByte(-1);
    if (!byte) continue;
    if (*byte == 27) {
      // Take the rest of the sequence of a function key, so that it does not reach the shell.
      while (terminal.NextByte(kSequenceWaitMs).value_or(-1) >= 0) {
      }
    }
    return;
  }
}

}  // namespace lis
