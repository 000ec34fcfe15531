#include "pager.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "lis/page_text.hpp"
#include "lis/page_view.hpp"
#include "system_calls/io.hpp"
#include "terminal/raw_terminal.hpp"

namespace lis {
namespace {

// The line count is taken this many bytes at a time between keys: well under a millisecond.
constexpr std::size_t kCountedPiece = 2 << 20;

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Writes all of `bytes` to the terminal; 0, or the error that stopped it.
int WriteAll(int fd, std::string_view bytes) { return kalvor::sys::WriteAllOrError(fd, bytes); }

// The pager's screen: the alternate one, without a cursor.
constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kGiveScreenBack = "\x1b[?25h\x1b[?1049l";

using kalvor::RawTerminal;

// The next action the user asks for; nothing when a signal came first.
std::optional<Action> ReadAction(RawTerminal& terminal) {
  const RawTerminal::Read read = terminal.NextKey();
  switch (read.What) {
    case RawTerminal::Read::Kind::kKey: return ActionOfKey(read.Key);
    case RawTerminal::Read::Kind::kWoken: return std::nullopt;
    case RawTerminal::Read::Kind::kGone: return Action::kQuit;
  }
  return std::nullopt;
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
  Pager(const FileView& file, std::string_view title, bool utf8)
      : file_(file), view_(file.Bytes(), title, utf8, TerminalSize(), false), lines_(file) {
    // A small file is counted before its first page, a large one only begun.
    Count(kCountedPiece);
  }

  // Pages until the user leaves or the terminal goes away; 0, the error of a frame that could
  // not be written, or FileView::kCutShort when the file lost bytes under the viewer.
  int Run(RawTerminal& terminal) {
    if (const int error = Draw(); error != 0) return error;
    for (;;) {
      // The lines are counted while no key waits, a piece at a time, so that a key is never
      // kept waiting for more than one piece.
      if (!lines_.Known() && !terminal.InputWaiting()) {
        const bool counted = Count(kCountedPiece);
        if (file_.CutShort()) return FileView::kCutShort;
        if (counted) {
          if (const int error = Draw(); error != 0) return error;
        }
        continue;
      }
      const std::optional<Action> action = ReadAction(terminal);
      const bool resized = terminal.TakeResized();
      if (resized) view_.Resize(TerminalSize());
      bool draw = terminal.TakeRepaint() || resized;
      if (action && *action == Action::kQuit) return 0;
      // The end's line number needs the count: it is finished first.
      if (action && *action == Action::kEnd) Count(std::string_view::npos);
      if (action && view_.Apply(*action)) draw = true;
      if (!draw) continue;
      if (const int error = Draw(); error != 0) return error;
    }
  }

 private:
  // Draws the page, unless the file has been cut short: what the page would show of it is
  // no longer the file.
  int Draw() const {
    const PageFrame page = view_.Frame();
    if (file_.CutShort()) return FileView::kCutShort;
    std::string frame = "\x1b[H";
    for (const std::string& row : page.Rows) {
      frame += row;
      frame += "\x1b[K\r\n";
    }
    frame += "\x1b[7m";
    frame += page.Status;
    frame += "\x1b[0m\x1b[K";
    return WriteAll(kOut, frame);
  }

  // Counts on for about `bytes`; true once the count is known.
  bool Count(std::size_t bytes) {
    if (!lines_.Advance(bytes)) return false;
    view_.SetLineCount(*lines_.Total());
    return true;
  }

  const FileView& file_;
  PageView view_;
  LineCount lines_;
};

}  // namespace

int Page(const FileView& file, std::string_view title, bool utf8) {
  // The pager drops keys typed before it began.
  RawTerminal terminal(kIn, kOut, kTakeScreen, kGiveScreenBack, true);
  // After the terminal's signal handling, which handles SIGBUS too.
  const CutShortGuard guard(file);
  if (!terminal.Active()) {
    const int error = WriteAll(kOut, file.Bytes());
    return file.CutShort() ? FileView::kCutShort : error;
  }
  Pager pager(file, title, utf8);
  return pager.Run(terminal);
}

void WaitForKey(std::string_view prompt) {
  // The keyboard is raw before the prompt shows: a key typed as soon as it is read must not be
  // thrown away by the switch to raw mode.
  RawTerminal terminal(kIn, kOut, {}, {}, false);
  kalvor::sys::WriteAll(STDERR_FILENO, prompt);  // a prompt that cannot be shown has nowhere to go
  if (!terminal.Active()) return;
  // A function key's whole sequence is one key, so none of it reaches the shell.
  while (terminal.NextKey().What == RawTerminal::Read::Kind::kWoken) {
  }
}

}  // namespace lis
