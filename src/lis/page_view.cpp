#include "lis/page_view.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <utility>

#include "base/pc_keyboard.hpp"

namespace lis {

Action ActionOfKey(kalvor::KeyEvent key) {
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

PageView::PageView(std::string_view file, std::string_view title, bool utf8, PageSize size, bool countLines)
    : file_(file), title_(RenderLine(title, utf8)), utf8_(utf8) {
  if (countLines) lines_ = CountLines(file);
  Resize(size);
}

// The place of the row after the one at `place`; at the end, the end.
PageView::Place PageView::Below(const Place& place) const {
  const lis::Row row = LayOutRow(file_, place.Row, size_.Columns, utf8_);
  if (!row.LineEnds) return {place.LineStart, place.Line, row.Next};
  return {row.Next.Offset, place.Line + 1, {row.Next.Offset, 0, 0}};
}

// The start of the line before the one that starts at `start` (or, for the end of a file
// without a final line feed, of the file's last line).
std::size_t PageView::LineBefore(std::size_t start) const {
  const std::size_t end = start - 1;
  const std::size_t feed = end == 0 ? std::string_view::npos : file_.rfind('\n', end - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

// The last `keep` row starts of the line that starts at `lineStart`: those before `until`,
// or all of them when `until` is none.
std::vector<RowStart> PageView::RowsBefore(std::size_t lineStart, const RowStart* until, std::size_t keep) const {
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
PageView::Place PageView::Above(Place place, std::size_t count) const {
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

// Keeps a full page in view: at the end of the file the page moves up until its last row
// is the file's last.
void PageView::KeepPageFull() {
  Place at = top_;
  std::size_t rows = 0;
  while (rows < PageLines() && !AtEnd(at)) {
    at = Below(at);
    ++rows;
  }
  if (rows < PageLines()) top_ = Above(top_, PageLines() - rows);
}

void PageView::Resize(PageSize size) {
  size_ = {std::max(size.Rows, 2), std::max(size.Columns, 1)};
  top_.Row = {top_.LineStart, 0, 0};
  KeepPageFull();
}

PageView::Place PageView::Down(std::size_t count) const {
  Place at = top_;
  for (std::size_t k = 0; k < count; ++k) {
    const Place next = Below(at);
    if (AtEnd(next)) break;
    at = next;
  }
  return at;
}

bool PageView::Apply(Action action) {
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

PageFrame PageView::Frame() const {
  PageFrame frame;
  Place at = top_;
  std::size_t lastLine = top_.Line;
  for (std::size_t row = 0; row < PageLines(); ++row) {
    std::string& text = frame.Rows.emplace_back();
    if (AtEnd(at)) continue;
    lastLine = at.Line;
    const lis::Row laidOut = LayOutRow(file_, at.Row, size_.Columns, utf8_, &text);
    at = laidOut.LineEnds ? Place{laidOut.Next.Offset, at.Line + 1, {laidOut.Next.Offset, 0, 0}}
                          : Place{at.LineStart, at.Line, laidOut.Next};
  }
  frame.Status = StatusLine(lastLine, AtEnd(at));
  return frame;
}

// The file lines on the page. Kept to one column short of the width, so that the last cell
// of the screen is never written and no terminal scrolls.
std::string PageView::StatusLine(std::size_t lastLine, bool end) const {
  char where[96];
  const bool empty = file_.empty();
  // Until the count is known it shows as "?".
  const std::string total = lines_ ? std::to_string(*lines_) : "?";
  std::snprintf(where, sizeof where, "  righe %zu-%zu di %s%s", empty ? 0 : top_.Line + 1, empty ? 0 : lastLine + 1,
                total.c_str(), end ? " (fine)" : "");
  const std::string text = " " + title_ + where + "  (q/Esc esce, spazio avanti, b indietro) ";
  std::string line;
  LayOutRow(text, {}, std::max(size_.Columns - 1, 1), utf8_, &line);
  return line;
}

}  // namespace lis
