#include "pager.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "page_text.hpp"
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

// The line count is taken this many bytes at a time between keys: well under a millisecond.
constexpr std::size_t kCountedPiece = 2 << 20;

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

  // Whether a key (or a signal's news) is waiting, without waiting for one.
  bool InputWaiting() {
    if (terminal_signals::Suspended()) return true;
    pollfd fds[2] = {{kIn, POLLIN, 0}, {terminal_signals::WakeFd(), POLLIN, 0}};
    return ::poll(fds, 2, 0) != 0;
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

enum class Action { kNone, kQuit, kLineDown, kLineUp, kPageDown, kPageUp, kHome, kEnd, kRedraw };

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
    case -1: case 'q': case 'Q': case 3: return Action::kQuit;
    case ' ': case 'f': case 6: return Action::kPageDown;
    case 'b': case 2: return Action::kPageUp;
    case 'j': case 'e': case '\r': case '\n': return Action::kLineDown;
    case 'k': case 'y': return Action::kLineUp;
    case 'g': case '<': return Action::kHome;
    case 'G': case '>': return Action::kEnd;
    case 12: return Action::kRedraw;
    case 27: {
      const std::optional<int> next = terminal.NextByte(kSequenceWaitMs);
      if (!next) return Action::kQuit;  // a lone Esc
      if (*next < 0) return Action::kQuit;
      if (*next == '[' || *next == 'O') return ReadSequence(terminal, *next);
      if (*next == 27) return Action::kQuit;
      return Action::kNone;  // Alt with a key
    }
    default: return Action::kNone;
  }
}

struct Size {
  int Rows = 24;
  int Columns = 80;
};

Size TerminalSize() {
  winsize ws{};
  Size size;
  if (::ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    size.Rows = ws.ws_row;
    size.Columns = ws.ws_col;
  }
  size.Rows = std::max(size.Rows, 2);
  return size;
}

// Where the page stands: the row at its top, with the start and number of its file line.
struct Place {
  std::size_t LineStart = 0;
  std::size_t Line = 0;
  RowStart Row;
  friend bool operator==(const Place&, const Place&) = default;
};

// Pages through the file's bytes as they are. Only the rows on the screen are ever laid out,
// so memory stays the file's own bytes and a resize or a move costs a page of work; a move
// up inside a long line lays that line out again from its start.
class Pager {
 public:
  Pager(const FileView& file, std::string_view title, bool utf8)
      : file_(file.Bytes()), title_(RenderLine(title, utf8)), utf8_(utf8), lines_(file) {
    // A small file is counted before its first page, a large one only begun.
    lines_.Advance(kCountedPiece);
    Relayout();
  }

  void Run(RawTerminal& terminal) {
    Draw();
    for (;;) {
      // The lines are counted while no key waits, a piece at a time, so that a key is never
      // kept waiting for more than one piece.
      if (!lines_.Known() && !terminal.InputWaiting()) {
        if (lines_.Advance(kCountedPiece)) Draw();
        continue;
      }
      const std::optional<Action> action = ReadAction(terminal);
      const bool resized = terminal.TakeResized();
      if (resized) Relayout();
      if (terminal.TakeRepaint() || resized) Draw();
      if (!action) continue;
      if (*action == Action::kQuit) return;
      if (Apply(*action)) Draw();
    }
  }

 private:
  std::size_t PageLines() const { return static_cast<std::size_t>(size_.Rows - 1); }
  bool AtEnd(const Place& place) const { return place.Row.Offset >= file_.size(); }

  // The place of the row after the one at `place`; at the end, the end.
  Place Below(const Place& place) const {
    const lis::Row row = LayOutRow(file_, place.Row, size_.Columns, utf8_);
    if (!row.LineEnds) return {place.LineStart, place.Line, row.Next};
    return {row.Next.Offset, place.Line + 1, {row.Next.Offset, 0, 0}};
  }

  // The start of the line before the one that starts at `start` (or, for the end of a file
  // without a final line feed, of the file's last line).
  std::size_t LineBefore(std::size_t start) const {
    const std::size_t end = start - 1;
    const std::size_t feed = end == 0 ? std::string_view::npos : file_.rfind('\n', end - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
  }

  // The last `keep` row starts of the line that starts at `lineStart`: those before `until`,
  // or all of them when `until` is none.
  std::vector<RowStart> RowsBefore(std::size_t lineStart, const RowStart* until, std::size_t keep) const {
    std::deque<RowStart> rows;
    for (RowStart at{lineStart, 0, 0};;) {
      if (until && at == *until) break;
      rows.push_back(at);
      if (rows.size() > keep) rows.pop_front();
      const lis::Row row = LayOutRow(file_, at, size_.Columns, utf8_);
      if (row.LineEnds) break;
      at = row.Next;
    }
    return {rows.begin(), rows.end()};
  }

  // The place `count` rows above `place`, or the top of the file.
  Place Above(Place place, std::size_t count) const {
    std::vector<RowStart> rows = RowsBefore(place.LineStart, &place.Row, count);
    while (rows.size() < count) {
      count -= rows.size();
      if (place.LineStart == 0) return {};
      const std::size_t start = LineBefore(place.LineStart);
      place = {start, place.Line - 1, {start, 0, 0}};
      rows = RowsBefore(start, nullptr, count);
    }
    return {place.LineStart, place.Line, rows[rows.size() - count]};
  }

  // The place after the file's last row; its line number needs the count, which is
  // finished first.
  Place End() {
    lines_.Advance(file_.size());
    return {file_.size(), *lines_.Total(), {file_.size(), 0, 0}};
  }

  // Keeps a full page in view: at the end of the file the page moves up until its last row
  // is the file's last.
  void KeepPageFull() {
    Place at = top_;
    std::size_t rows = 0;
    while (rows < PageLines() && !AtEnd(at)) {
      at = Below(at);
      ++rows;
    }
    if (rows < PageLines()) top_ = Above(top_, PageLines() - rows);
  }

  // The new width lays the file out again; the file line at the top of the page stays there.
  void Relayout() {
    size_ = TerminalSize();
    top_.Row = {top_.LineStart, 0, 0};
    KeepPageFull();
  }

  Place Down(std::size_t count) const {
    Place at = top_;
    for (std::size_t k = 0; k < count; ++k) {
      const Place next = Below(at);
      if (AtEnd(next)) break;
      at = next;
    }
    return at;
  }

  bool Apply(Action action) {
    const Place before = top_;
    switch (action) {
      case Action::kLineDown: top_ = Down(1); break;
      case Action::kLineUp: top_ = Above(top_, 1); break;
      case Action::kPageDown: top_ = Down(PageLines()); break;
      case Action::kPageUp: top_ = Above(top_, PageLines()); break;
      case Action::kHome: top_ = {}; break;
      case Action::kEnd: top_ = Above(End(), PageLines()); break;
      case Action::kRedraw: return true;
      case Action::kNone: case Action::kQuit: break;
    }
    KeepPageFull();
    return !(top_ == before);
  }

  void Draw() const {
    std::string frame = "\x1b[H";
    Place at = top_;
    std::size_t lastLine = top_.Line;
    for (std::size_t row = 0; row < PageLines(); ++row) {
      if (!AtEnd(at)) {
        lastLine = at.Line;
        const lis::Row laidOut = LayOutRow(file_, at.Row, size_.Columns, utf8_, &frame);
        at = laidOut.LineEnds ? Place{laidOut.Next.Offset, at.Line + 1, {laidOut.Next.Offset, 0, 0}}
                              : Place{at.LineStart, at.Line, laidOut.Next};
      }
      frame += "\x1b[K\r\n";
    }
    frame += "\x1b[7m";
    frame += StatusLine(lastLine, AtEnd(at));
    frame += "\x1b[0m\x1b[K";
    WriteAll(kOut, frame);
  }

  // The file lines on the page. Kept to one column short of the width, so that the last cell
  // of the screen is never written and no terminal scrolls.
  std::string StatusLine(std::size_t lastLine, bool end) const {
    char where[96];
    const bool empty = file_.empty();
    const std::optional<std::size_t> lines = lines_.Total();
    // Until the count is known it shows as "?".
    const std::string total = lines ? std::to_string(*lines) : "?";
    std::snprintf(where, sizeof where, "  righe %zu-%zu di %s%s", empty ? 0 : top_.Line + 1, empty ? 0 : lastLine + 1,
                  total.c_str(), end ? " (fine)" : "");
    const std::string text = " " + title_ + where + "  (q/Esc esce, spazio avanti, b indietro) ";
    std::string line;
    LayOutRow(text, {}, std::max(size_.Columns - 1, 1), utf8_, &line);
    return line;
  }

  std::string_view file_;
  std::string title_;
  bool utf8_;
  LineCount lines_;
  Size size_;
  Place top_;
};

}  // namespace

void Page(const FileView& file, std::string_view title, bool utf8) {
  Pager pager(file, title, utf8);
  RawTerminal terminal(true);
  if (!terminal.Active()) {
    WriteAll(kOut, file.Bytes());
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
