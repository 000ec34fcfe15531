// The pager's page: where it stands in the file, how each key moves it, and what the screen
// shows, independent of where it is shown. The terminal pager and the web page's notes viewer
// both page through it, so the same file looks and moves the same in both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_event.hpp"
#include "lis/page_text.hpp"

namespace lis {

enum class Action { kNone, kQuit, kLineDown, kLineUp, kPageDown, kPageUp, kHome, kEnd, kRedraw };

// The action of a key press as the PC keyboard gives it (a terminal's sequences decoded by the
// panel's own decoder, or a browser's key event): the character decides where there is one,
// the key's position for the cursor and page keys, with Ctrl too.
Action ActionOfKey(kalvor::KeyEvent key);

struct PageSize {
  int Rows = 24;
  int Columns = 80;
};

// What the screen shows: the page's rows (as many as the screen has rows less one, each ready
// to write, without control characters) and the status line, one column short of the width.
struct PageFrame {
  std::vector<std::string> Rows;
  std::string Status;
};

// Pages through the file's bytes as they are. Only the rows on the screen are ever laid out,
// so memory stays the file's own bytes and a resize or a move costs a page of work; a move
// up inside a long line lays that line out again from its start.
class PageView {
 public:
  // Without `countLines` the line count is unknown (shown as "?") until SetLineCount gives
  // it, so that a large file's first page need not wait for it; End counts them if need be.
  PageView(std::string_view file, std::string_view title, bool utf8, PageSize size, bool countLines = true);
  void SetLineCount(std::size_t lines) { lines_ = lines; }

  // The new width lays the file out again; the file line at the top of the page stays there.
  void Resize(PageSize size);
  // Moves the page; true when what it shows changed (or a redraw was asked for).
  bool Apply(Action action);
  PageFrame Frame() const;

 private:
  // Where the page stands: the row at its top, with the start and number of its file line.
  struct Place {
    std::size_t LineStart = 0;
    std::size_t Line = 0;
    RowStart Row;
    friend bool operator==(const Place&, const Place&) = default;
  };

  std::size_t PageLines() const { return static_cast<std::size_t>(size_.Rows - 1); }
  bool AtEnd(const Place& place) const { return place.Row.Offset >= file_.size(); }
  Place Below(const Place& place) const;
  std::size_t LineBefore(std::size_t start) const;
  std::vector<RowStart> RowsBefore(std::size_t lineStart, const RowStart* until, std::size_t keep) const;
  Place Above(Place place, std::size_t count) const;
  Place End() const { return {file_.size(), lines_ ? *lines_ : CountLines(file_), {file_.size(), 0, 0}}; }
  Place Down(std::size_t count) const;
  void KeepPageFull();
  std::string StatusLine(std::size_t lastLine, bool end) const;

  std::string_view file_;
  std::string title_;
  bool utf8_;
  std::optional<std::size_t> lines_;  // unknown until counted
  PageSize size_;
  Place top_;
};

}  // namespace lis
