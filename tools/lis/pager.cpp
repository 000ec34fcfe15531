#include "pager.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/pc_keyboard.hpp"
#include "base/utf8.hpp"
#include "page_text.hpp"
#include "system/io.hpp"
#include "terminal/raw_terminal.hpp"

namespace lis {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

void WriteAll(int fd, std::string_view bytes) {
  kalvor::sys::WriteAll(fd, bytes);  // when the terminal has gone there is nothing more to show
}

// The pager's screen: the alternate one, without a cursor.
constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kGiveScreenBack = "\x1b[?25h\x1b[?1049l";

using kalvor::RawTerminal;

enum class Action { kNone, kQuit, kLineDown, kLineUp, kPageDown, kPageUp, kHome, kEnd, kRedraw };

// The action of a key press as the PC keyboard gives it (the terminal's sequences decoded by
// the panel's own decoder): the character decides where there is one, the key's position for
// the cursor and page keys, with Ctrl too.
Action ActionOf(kalvor::KeyEvent key) {
  switch (key.Character) {
    case 'q': case 'Q': case 3: case 27: return Action::kQuit;
    case ' ': case 'f': case 6: return Action::kPageDown;
    case 'b': case 2: return Action::kPageUp;
    case 'j': case 'e': case '\r': case '\n': return Action::kLineDown;
    case 'k': case 'y': return Action::kLineUp;
    case 'g': case '<': return Action::kHome;
    case 'G': case '>': return Action::kEnd;
    case 12: return Action::kRedraw;
    case 0: break;
    default: return Action::kNone;
  }
  using kalvor::pc::PcKey;
  constexpr std::pair<PcKey, Action> kKeys[] = {
      {PcKey::kDown, Action::kLineDown}, {PcKey::kUp, Action::kLineUp},     {PcKey::kPageDown, Action::kPageDown},
      {PcKey::kPageUp, Action::kPageUp}, {PcKey::kHome, Action::kHome},     {PcKey::kEnd, Action::kEnd},
  };
  for (const auto& [pcKey, action] : kKeys) {
    const kalvor::pc::PcKeyCodes& codes = kalvor::pc::kPcKeys[static_cast<std::size_t>(pcKey)];
    if (key == codes.Plain || key == codes.Ctrl) return action;
  }
  return Action::kNone;
}

// The next action the user asks for; nothing when a signal came first.
std::optional<Action> ReadAction(RawTerminal& terminal) {
  const RawTerminal::Read read = terminal.NextKey();
  switch (read.What) {
    case RawTerminal::Read::Kind::kKey: return ActionOf(read.Key);
    case RawTerminal::Read::Kind::kWoken: return std::nullopt;
    case RawTerminal::Read::Kind::kGone: return Action::kQuit;
  }
  return std::nullopt;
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
  Pager(std::string_view file, std::string_view title, bool utf8)
      : file_(file), title_(RenderLine(title, utf8)), utf8_(utf8), lines_(CountLines(file)) {
    Relayout();
  }

  void Run(RawTerminal& terminal) {
    Draw();
    for (;;) {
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

  // The place after the file's last row.
  Place End() const { return {file_.size(), lines_, {file_.size(), 0, 0}}; }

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
    std::snprintf(where, sizeof where, "  righe %zu-%zu di %zu%s", lines_ == 0 ? 0 : top_.Line + 1,
                  lines_ == 0 ? 0 : lastLine + 1, lines_, end ? " (fine)" : "");
    const std::string text = " " + title_ + where + "  (q/Esc esce, spazio avanti, b indietro) ";
    std::string line;
    LayOutRow(text, {}, std::max(size_.Columns - 1, 1), utf8_, &line);
    return line;
  }

  std::string_view file_;
  std::string title_;
  bool utf8_;
  std::size_t lines_;
  Size size_;
  Place top_;
};

}  // namespace

void Page(std::string_view file, std::string_view title, bool utf8) {
  Pager pager(file, title, utf8);
  // The pager drops keys typed before it began.
  RawTerminal terminal(kIn, kOut, kTakeScreen, kGiveScreenBack, true);
  if (!terminal.Active()) {
    WriteAll(kOut, file);
    return;
  }
  pager.Run(terminal);
}

void WaitForKey(std::string_view prompt) {
  // The keyboard is raw before the prompt shows: a key typed as soon as it is read must not be
  // thrown away by the switch to raw mode.
  RawTerminal terminal(kIn, kOut, {}, {}, false);
  WriteAll(STDERR_FILENO, prompt);
  if (!terminal.Active()) return;
  // A function key's whole sequence is one key, so none of it reaches the shell.
  while (terminal.NextKey().What == RawTerminal::Read::Kind::kWoken) {
  }
}

}  // namespace lis
