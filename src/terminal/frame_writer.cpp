#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <memory>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace kalvor {
namespace {

constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J";
constexpr std::string_view kClearPlainScreen = "\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";
constexpr std::string_view kEraseToRowEnd = "\x1b[K";

// A frame of more cells than this is wrapped in a synchronized update; a key's small change
// is not worth the marks.
constexpr int kFewCells = 8;

constexpr int kCells = kScreenRows * kScreenColumns;

// Where the bytes of a frame go: onto a string, or only counted. The planner prices every step
// by writing it into a count with the code that writes it for real, so the bytes it plans are
// the bytes it sends.
class ByteString {
 public:
  static constexpr bool kCounts = false;
  explicit ByteString(std::string& out) : out_(out) {}
  void Put(std::string_view bytes) { out_ += bytes; }
  void Put(char c, int count = 1) { out_.append(static_cast<std::size_t>(count), c); }
  void Number(int n) {
    char digits[16];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  }

 private:
  std::string& out_;
};

class ByteCount {
 public:
  static constexpr bool kCounts = true;
  void Put(std::string_view bytes) { size_ += bytes.size(); }
  void Put(char, int count = 1) { size_ += static_cast<std::size_t>(count); }
  void Number(int n) {
    for (; n >= 100; n /= 100) size_ += 2;
    size_ += n >= 10 ? 2 : 1;
  }
  void Add(std::size_t count) { size_ += count; }
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// The planner counts the bytes of thousands of candidate motions a frame: the writing code is
// inlined into each count, where it folds into a little arithmetic.
#define KALVOR_INLINE [[gnu::always_inline]] inline

// "CSI <n> <final>" with the number left out where it is 1 and the terminal's default.
template <typename Out>
KALVOR_INLINE void Csi(Out& out, int n, char final) {
  out.Put("\x1b[");
  if (n != 1) out.Number(n);
  out.Put(final);
}

// The cursor position in its shortest form: "CSI H" for the top left corner, "CSI <row> H"
// for the first column.
template <typename Out>
KALVOR_INLINE void CursorPosition(Out& out, int row, int column) {
  out.Put("\x1b[");
  if (row != 1 || column != 1) out.Number(row);
  if (column != 1) {
    out.Put(';');
    out.Number(column);
  }
  out.Put('H');
}

// A cursor motion in the terminal's coordinates: a full position, or a move down the rows (line
// feeds, a row address) and one along the row (forward, backspaces, CR and forward, a column
// address), either of them possibly none.
struct Motion {
  enum class Down : std::uint8_t { kNone, kFeeds, kRowAddress, kPosition };
  enum class Along : std::uint8_t { kNone, kForward, kBack, kReturn, kColumnAddress };
  Down Vertical = Down::kNone;
  int Rows = 0;  // line feeds, or the row addressed (a position: its row)
  Along Horizontal = Along::kNone;
  int Columns = 0;  // forward or back by, forward after the CR, or the column addressed (a position: its column)
};

template <typename Out>
KALVOR_INLINE void WriteMotion(Out& out, const Motion& m) {
  using Down = Motion::Down;
  using Along = Motion::Along;
  // A bare CR goes before the line feeds: a new row starts with the usual CR LF.
  const bool returnFirst = m.Horizontal == Along::kReturn && m.Columns == 0;
  if (returnFirst) out.Put('\r');
  switch (m.Vertical) {
    case Down::kNone: break;
    case Down::kFeeds: out.Put('\n', m.Rows); break;
    case Down::kRowAddress: Csi(out, m.Rows, 'd'); break;
    case Down::kPosition: CursorPosition(out, m.Rows, m.Columns); return;
  }
  switch (m.Horizontal) {
    case Along::kNone: break;
    case Along::kForward: Csi(out, m.Columns, 'C'); break;
    case Along::kBack: out.Put('\b', m.Columns); break;
    case Along::kReturn:
      if (!returnFirst) {
        out.Put('\r');
        Csi(out, m.Columns, 'C');
      }
      break;
    case Along::kColumnAddress: Csi(out, m.Columns, 'G'); break;
  }
}

KALVOR_INLINE std::size_t LengthOf(const Motion& m) {
  ByteCount count;
  WriteMotion(count, m);
  return count.Size();
}

// Makes `best` the shorter of it and `m`, `length` its length; the first of equal ones stays.
KALVOR_INLINE void KeepShorter(Motion& best, std::size_t& length, const Motion& m) {
  const std::size_t candidate = LengthOf(m);
  if (candidate < length) {
    best = m;
    length = candidate;
  }
}

// The shortest SGR sequence from the colours in force (an attribute, or the terminal's defaults,
// or unknown) to `to`: the parts that change, or a reset with what differs from the defaults.
std::string SgrBetween(int from, Attribute to, ColourMode mode) {
  if (from == to.Value || (from == FrameWriter::kDefaultColours && IsPlain(to, mode))) return {};
  std::string complete = SgrFor(to, mode);
  if (complete == "\x1b[0m") complete = "\x1b[m";
  if (from == FrameWriter::kUnknownColours) return complete;
  if (from == FrameWriter::kDefaultColours) return "\x1b[" + complete.substr(4);
  std::string change = SgrChange(Attribute{static_cast<std::uint8_t>(from)}, to, mode);
  return complete.size() < change.size() ? complete : change;
}

// The same cells and cursor. (A cell's two bytes compared as bytes: the compiler compares
// the 2000 cells of the defaulted comparison one by one, which a frame cannot afford.)
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);
bool SameScreen(const Screen& a, const Screen& b) {
  return std::memcmp(a.Cells.data(), b.Cells.data(), sizeof a.Cells) == 0 && a.CursorRow == b.CursorRow &&
         a.CursorColumn == b.CursorColumn && a.CursorVisible == b.CursorVisible;
}

}  // namespace

// The planner's states: where the drawing has got to (every cell before that frontier shows
// what it should), where the cursor is, which colours are in force, and whether the last bytes
// were a glyph that a repeat may repeat.
// (Small, as a frame's search makes hundreds of them.)
struct PlannerState {
  PlannerState() = default;
  PlannerState(int row, int column, int colours, bool repeatable)
      : Row(static_cast<std::int8_t>(row)), Column(static_cast<std::int8_t>(column)),
        Colours(static_cast<std::int16_t>(colours)), Repeatable(repeatable) {}
  std::int8_t Row = 0, Column = 0;  // the cursor, in panel coordinates; 0 unknown
  std::int16_t Colours = 0;
  bool Repeatable = false;  // the last bytes were the glyph of the cell before the frontier
  // Eight bytes in all, compared as one word: a frame's search compares states often.
  std::uint8_t Unused1 = 0;
  std::uint16_t Unused2 = 0;
  friend bool operator==(const PlannerState& a, const PlannerState& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};
static_assert(sizeof(PlannerState) == sizeof(std::uint64_t));
struct PlannerStep {
  enum class Kind : std::uint8_t { kNone, kWrite, kRepeat, kEraseCharacters, kEraseLine, kMove };
  PlannerStep() = default;
  PlannerStep(Kind what, int count, int colours)
      : What(what), Count(static_cast<std::int16_t>(count)), Colours(static_cast<std::int16_t>(colours)) {}
  Kind What = Kind::kNone;
  std::int16_t Count = 0;    // cells repeated or erased
  std::int16_t Colours = 0;  // the colours selected first (erase)
};
// Where a state was found: the cell of its frontier and its place among the states there.
struct PlannerLink {
  std::int16_t Cell = -1, Index = -1;
};
struct PlannerEntry {
  PlannerState At;
  std::uint32_t Cost;
  PlannerLink From;  // the state before
  PlannerStep Did;   // a move goes to this state's cursor
};

struct FrameWriter::PlannerScratch {
  PlannerScratch(ColourMode mode, const std::array<std::string, 256>& glyphs, const TerminalCaps& caps) {
    for (std::size_t code = 0; code < 256; ++code) {
      const std::string& glyph = glyphs[code];
      Blank[code] = glyph == " ";
      // A glyph every terminal that declares a repeat repeats: printable ASCII.
      RepeatableGlyph[code] = glyph.size() == 1 && glyph[0] >= 0x20 && glyph[0] < 0x7f;
      const Attribute colours{static_cast<std::uint8_t>(code)};
      Plain[code] = IsPlain(colours, mode);
      OnDefaultPaper[code] = IsPlain(Attribute::Of(0, colours.Background()), mode);
      Paper[code] = static_cast<std::int8_t>(mode == ColourMode::kMonochrome ? OnDefaultPaper[code] : colours.Background());
      // Erased cells take the background in force and lose every other attribute, so a
      // blinking or reverse-video blank is written.
      ErasableColours[code] = caps.BackgroundColourErase && !colours.Blink() && (mode != ColourMode::kMonochrome || Plain[code]);
    }
  }

  // What the planner asks of each character and each attribute, looked up once.
  std::array<bool, 256> Blank{}, RepeatableGlyph{};
  std::array<bool, 256> Plain{}, OnDefaultPaper{}, ErasableColours{};
  std::array<std::int8_t, 256> Paper{};  // attributes whose erases look alike have the same
  // The states by frontier cell, the last for the end of the frame.
  std::vector<std::vector<PlannerEntry>> Buckets = std::vector<std::vector<PlannerEntry>>(kCells + 1);
  // The length of the SGR from each state of the colours (unknown, defaults, an attribute)
  // to each attribute, plus one, once asked (0 until then), and the SGRs sent so far: a frame
  // asks for the lengths of many and sends a few, again and again. The table comes zeroed from
  // calloc, which at this size maps fresh pages, so a start touches only the pages its first
  // frame asks of rather than clearing all 132 KB before the splash.
  struct FreeMemory {
    void operator()(std::int16_t* p) const { std::free(p); }
  };
  static constexpr std::size_t kColourPairs = 258 * 256;
  std::unique_ptr<std::int16_t[], FreeMemory> ColoursLength{ZeroedTable(kColourPairs)};
  static std::int16_t* ZeroedTable(std::size_t count) {
    auto* table = static_cast<std::int16_t*>(std::calloc(count, sizeof(std::int16_t)));
    if (table == nullptr) throw std::bad_alloc();
    return table;
  }
  std::unordered_map<int, std::string> ColoursSent;
  // The way back from the end of a frame's plan.
  std::vector<PlannerLink> Path;
  // What each cell of a row to draw needs and allows, from the first cell of it a state may
  // stand at or look at; the other cells are not looked at, and hold whatever an earlier frame
  // left.
  std::array<bool, kCells> Needed{};
  std::array<bool, kCells> Erasable{};
  std::array<int, kCells> NextNeeded{};      // the next cell to draw from each on, or kCells
  std::array<int, kCells> PreviousNeeded{};  // the last cell to draw up to each in its row, or -1
  std::array<int, kCells> SameEnd{};         // the last of the equal cells from each, in its row
  std::array<int, kCells> EraseEnd{};        // the last blank that erases like it, or -1
  // The cells looked at in each row to draw (none: `SpanTo` is -1), and for every row the
  // first cell looked at in the first row to draw from it on (kCells for none): where a state
  // that reaches a cell beyond those looked at stands, as all it can do there is move on.
  std::array<int, kScreenRows + 1> SpanFrom{};
  std::array<int, kScreenRows> SpanTo{};
};

// The search for the fewest bytes that draw a frame. The cells are drawn in reading order;
// from each state the steps are: write the next cell (its colours first), repeat the glyph
// just written over equal cells, erase a run of blanks (characters, or to the row's end), and
// move to the next cell that needs drawing or to where an erase of it may start. Every step
// moves forward, so one pass over the cells in order finds the cheapest. Only the rows with
// cells to draw hold states, and only at the cells that may matter: a state that reaches any
// other cell stands for one at the first of them in the next row to draw, as all it could do
// there is move on.
class FramePlanner {
  // Unchanged cells are written again only when the next cell to draw is this close on the
  // same row: further on, any cursor motion is shorter.
  static constexpr int kLongestRewrite = 8;

 public:
  FramePlanner(const FrameWriter& writer, FrameWriter::PlannerScratch& scratch, const Screen& screen,
               const Screen* shown, int clearedIn)
      : w_(writer), s_(scratch), screen_(screen) {
    // Row by row from the bottom, so that the next cell to draw below each is known.
    int next = kCells;  // the first cell to draw in the rows below
    s_.SpanFrom[kScreenRows] = kCells;
    for (int row = kScreenRows - 1; row >= 0; --row) {
      const int first = row * kScreenColumns, last = first + kScreenColumns - 1;
      s_.SpanFrom[At(row)] = s_.SpanFrom[At(row + 1)];
      s_.SpanTo[At(row)] = -1;
      // A row the terminal shows already takes no step.
      if (shown && std::memcmp(&screen.Cells[At(first)], &shown->Cells[At(first)], kScreenColumns * sizeof(Cell)) == 0) {
        continue;
      }
      int firstNeeded = first;
      while (firstNeeded <= last && !NeededAt(firstNeeded, shown, clearedIn)) ++firstNeeded;
      if (firstNeeded > last) continue;  // a cleared row that shows what it should
      int lastNeeded = last;
      while (!NeededAt(lastNeeded, shown, clearedIn)) --lastNeeded;
      // The cells a state may stand at or look at: from the first to draw, the few before it
      // that may be written again, and the blanks before it that an erase of it may start on;
      // to the last to draw and the run of equal cells or of blanks that erase alike through
      // it, which a repeat or an erase may cover too.
      int from = firstNeeded;
      if (Erasable(CellAt(firstNeeded))) {
        while (from > first && Erasable(CellAt(from - 1)) && SamePaper(CellAt(from - 1).Colours, CellAt(firstNeeded).Colours))
          --from;
      }
      from = std::max(first, std::min(from - 1, firstNeeded - kLongestRewrite));
      int to = std::min(last, lastNeeded + 1);
      for (int i = lastNeeded; i < last && CellAt(i + 1) == CellAt(lastNeeded); ++i) to = std::max(to, i + 1);
      if (Erasable(CellAt(lastNeeded))) {
        for (int i = lastNeeded; i < last && Erasable(CellAt(i + 1)) && SamePaper(CellAt(i + 1).Colours, CellAt(lastNeeded).Colours); ++i)
          to = std::max(to, i + 1);
      }
      // What each cell needs, the next to draw from it, and the runs that start at it: equal
      // cells, and blanks that erase alike.
      for (int i = to; i >= from; --i) {
        const bool needed = i >= firstNeeded && i <= lastNeeded && NeededAt(i, shown, clearedIn);
        const bool erasable = Erasable(CellAt(i));
        s_.Needed[At(i)] = needed;
        s_.Erasable[At(i)] = erasable;
        if (needed) {
          ++neededCount_;
          next = i;
        }
        s_.NextNeeded[At(i)] = next;
        const bool end = i == to;
        s_.SameEnd[At(i)] = !end && CellAt(i + 1) == CellAt(i) ? s_.SameEnd[At(i + 1)] : i;
        s_.EraseEnd[At(i)] = !erasable ? -1
                             : !end && s_.Erasable[At(i + 1)] && SamePaper(CellAt(i + 1).Colours, CellAt(i).Colours)
                                 ? s_.EraseEnd[At(i + 1)]
                                 : i;
      }
      for (int i = from, previous = -1; i <= to; ++i) {
        if (s_.Needed[At(i)]) previous = i;
        s_.PreviousNeeded[At(i)] = previous;
      }
      s_.SpanFrom[At(row)] = from;
      s_.SpanTo[At(row)] = to;
    }
  }

  int Needed() const { return neededCount_; }

  // The bytes from the cursor and colours given; they are updated to the frame's end.
  std::string Run(FrameWriter::Cursor& cursor, int& colours, std::optional<FrameWriter::Cursor> finalCursor) {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int f = s_.SpanFrom[At(row)]; f <= s_.SpanTo[At(row)]; ++f) s_.Buckets[At(f)].clear();
    }
    s_.Buckets[kCells].clear();
    Add(0, State{cursor.Row, cursor.Column, colours, false}, 0, {}, {});
    for (int row = 0; row < kScreenRows; ++row) {
      for (int f = s_.SpanFrom[At(row)]; f <= s_.SpanTo[At(row)]; ++f) Visit(f);
    }
    // The end: the cursor where the screen wants it, if it shows.
    const std::vector<Entry>& done = s_.Buckets[kCells];
    int best = -1;
    std::size_t bestCost = 0;
    Motion bestTail;
    for (std::size_t k = 0; k < done.size(); ++k) {
      Motion tail;
      if (finalCursor) tail = ShortestMotion(done[k].At, finalCursor->Row, finalCursor->Column);
      const std::size_t cost = done[k].Cost + LengthOf(tail);
      if (best < 0 || cost < bestCost) {
        best = static_cast<int>(k);
        bestCost = cost;
        bestTail = tail;
      }
    }
    // Walk back, then write the steps in order.
    std::vector<Link>& path = s_.Path;
    path.clear();
    for (Link at = Link{kCells, static_cast<std::int16_t>(best)}; at.Cell >= 0;) {
      path.push_back(at);
      at = EntryAt(at).From;
    }
    std::string out;
    out.reserve(bestCost);
    ByteString bytes(out);
    for (std::size_t k = path.size() - 1; k-- > 0;) {
      const Entry& entry = EntryAt(path[k]);
      const Entry& before = EntryAt(entry.From);
      [[maybe_unused]] const std::size_t start = out.size();
      WriteStep(bytes, entry.From.Cell, before.At, entry.At, entry.Did);
      assert(out.size() - start == entry.Cost - before.Cost && "a step's bytes are what the plan priced them at");
    }
    WriteMotion(bytes, bestTail);
    assert(out.size() == bestCost && "the frame's bytes are what the plan priced them at");
    const Entry& last = done[static_cast<std::size_t>(best)];
    cursor = finalCursor ? *finalCursor : FrameWriter::Cursor{last.At.Row, last.At.Column};
    colours = last.At.Colours;
    return out;
  }

 private:
  using State = PlannerState;
  using Kind = PlannerStep::Kind;
  using Step = PlannerStep;
  using Entry = PlannerEntry;
  using Link = PlannerLink;

  static constexpr std::uint32_t kPruned = static_cast<std::uint32_t>(-1);

  static std::size_t At(int i) { return static_cast<std::size_t>(i); }
  static int RowOf(int i) { return i / kScreenColumns + 1; }
  static int ColumnOf(int i) { return i % kScreenColumns + 1; }
  static bool AtCell(const State& s, int i) { return s.Row == RowOf(i) && s.Column == ColumnOf(i); }
  const TerminalCaps& caps() const { return w_.caps_; }
  const Cell& CellAt(int i) const {
    assert(i >= 0 && i < kCells && "a cell of the panel");
    return screen_.Cells[At(i)];
  }
  const std::string& Glyph(int i) const { return w_.glyphBytes_[CellAt(i).Character]; }
  const Entry& EntryAt(Link at) const { return s_.Buckets[At(at.Cell)][At(at.Index)]; }

  bool Blank(const Cell& cell) const { return s_.Blank[cell.Character]; }
  bool Erasable(const Cell& cell) const { return s_.Blank[cell.Character] && s_.ErasableColours[cell.Colours.Value]; }
  bool SamePaper(Attribute a, Attribute b) const { return s_.Paper[a.Value] == s_.Paper[b.Value]; }
  // An erase in `colours` leaves the paper `cell` wants.
  bool PaperFits(int colours, Attribute cell) const {
    if (colours == FrameWriter::kUnknownColours) return false;
    if (colours == FrameWriter::kDefaultColours) return s_.OnDefaultPaper[cell.Value];
    return SamePaper(Attribute{static_cast<std::uint8_t>(colours)}, cell);
  }
  bool Repeatable(int i) const { return s_.RepeatableGlyph[CellAt(i).Character]; }
  // The cell at `i` must be drawn: it differs from what the terminal shows, or, after a clear
  // in `clearedIn`, it is not a blank the clear made.
  bool NeededAt(int i, const Screen* shown, int clearedIn) const {
    const Cell& cell = CellAt(i);
    if (shown) return !(cell == shown->Cells[At(i)]);
    if (clearedIn == FrameWriter::kDefaultColours) return !(Blank(cell) && s_.Plain[cell.Colours.Value]);
    return !(Erasable(cell) && PaperFits(clearedIn, cell.Colours));
  }
  int ColoursAfter(int from, Attribute to) const {
    if (from == FrameWriter::kDefaultColours && s_.Plain[to.Value]) return from;
    return to.Value;
  }

  // The SGR from the colours in force to `to`; counted from a table that holds what
  // SgrBetween makes.
  template <typename Out>
  void Sgr(Out& out, int from, Attribute to) const {
    const int pair = (from + 2) * 256 + to.Value;
    if constexpr (Out::kCounts) {
      std::int16_t& known = s_.ColoursLength[static_cast<std::size_t>(pair)];
      if (known == 0) known = static_cast<std::int16_t>(SgrBetween(from, to, w_.colours_).size() + 1);
      out.Add(static_cast<std::size_t>(known - 1));
    } else {
      const auto [it, added] = s_.ColoursSent.try_emplace(pair);
      if (added) it->second = SgrBetween(from, to, w_.colours_);
      out.Put(it->second);
    }
  }

  // The shortest motion from `s` to the panel cell (row, column); none when the cursor is there.
  Motion ShortestMotion(const State& s, int row, int column) const {
    using Down = Motion::Down;
    if (s.Row == row && s.Column == column) return {};
    const PanelPlacement& at = w_.placement_;
    const int terminalRow = at.RowOffset + row, terminalColumn = at.ColumnOffset + column;
    Motion best{Down::kPosition, terminalRow, Motion::Along::kNone, terminalColumn};
    std::size_t length = LengthOf(best);
    if (s.Row > 0) {
      const Motion along = AlongRow(s.Column, column);
      if (row == s.Row) KeepShorter(best, length, along);
      // Line feeds move down and keep the column (output processing is off); the panel
      // never reaches the terminal's last row from above, so they never scroll.
      if (row > s.Row && row - s.Row <= 4) {
        if (terminalColumn == 1) KeepShorter(best, length, Motion{Down::kFeeds, row - s.Row, Motion::Along::kReturn, 0});
        KeepShorter(best, length, Motion{Down::kFeeds, row - s.Row, along.Horizontal, along.Columns});
      }
      if (row != s.Row && caps().RowAddress) {
        KeepShorter(best, length, Motion{Down::kRowAddress, terminalRow, along.Horizontal, along.Columns});
      }
    }
    return best;
  }
  // Along the row from `from` (0 unknown) to `column`: CR reaches any column from anywhere.
  Motion AlongRow(int from, int column) const {
    using Along = Motion::Along;
    if (from == column) return {};
    const int terminalColumn = w_.placement_.ColumnOffset + column;
    Motion best{Motion::Down::kNone, 0, Along::kReturn, terminalColumn - 1};
    std::size_t length = LengthOf(best);
    if (from > 0 && column > from) KeepShorter(best, length, Motion{Motion::Down::kNone, 0, Along::kForward, column - from});
    if (from > 0 && column < from && from - column <= 6) {
      KeepShorter(best, length, Motion{Motion::Down::kNone, 0, Along::kBack, from - column});
    }
    if (caps().ColumnAddress) KeepShorter(best, length, Motion{Motion::Down::kNone, 0, Along::kColumnAddress, terminalColumn});
    return best;
  }

  // The bytes of the step `did` from `s`, the state at frontier `f`, to `to`: written, or
  // counted to price it.
  template <typename Out>
  void WriteStep(Out& out, int f, const State& s, const State& to, const Step& did) const {
    switch (did.What) {
      case Kind::kNone:
        return;
      case Kind::kWrite:
        Sgr(out, s.Colours, CellAt(f).Colours);
        out.Put(Glyph(f));
        return;
      case Kind::kRepeat:
        Csi(out, did.Count, 'b');
        return;
      case Kind::kEraseCharacters:
      case Kind::kEraseLine:
        if (did.Colours != s.Colours) Sgr(out, s.Colours, Attribute{static_cast<std::uint8_t>(did.Colours)});
        if (did.What == Kind::kEraseLine) {
          out.Put(kEraseToRowEnd);
        } else {
          Csi(out, did.Count, 'X');
        }
        return;
      case Kind::kMove:
        WriteMotion(out, ShortestMotion(s, to.Row, to.Column));
        return;
    }
  }
  std::uint32_t Price(int f, const State& s, const State& to, const Step& did) const {
    ByteCount count;
    WriteStep(count, f, s, to, did);
    return static_cast<std::uint32_t>(count.Size());
  }

  // A state at frontier `f`, reached from the entry `from` by `did`.
  void Add(int f, const State& s, std::uint32_t cost, Link from, const Step& did) {
    if (f < kCells) f = StandingAt(f);
    std::vector<Entry>& bucket = s_.Buckets[At(f)];
    for (Entry& e : bucket) {
      if (e.At == s) {
        if (cost < e.Cost) e = Entry{s, cost, from, did};
        return;
      }
    }
    bucket.push_back(Entry{s, cost, from, did});
  }
  // The cell a state at frontier `f` stands at: `f` among the cells looked at, the first of
  // them before those of its row, else the first looked at in the next row to draw (or the end).
  int StandingAt(int f) const {
    const int row = f / kScreenColumns;
    if (f > s_.SpanTo[At(row)]) return s_.SpanFrom[At(row + 1)];
    return std::max(f, s_.SpanFrom[At(row)]);
  }
  // Prices `did` from the entry (f, k) and adds the state it leads to at frontier `to`.
  void Take(int f, int k, const Entry& e, int to, const State& s, const Step& did) {
    Add(to, s, e.Cost + Price(f, e.At, s, did), LinkTo(f, k), did);
  }
  static Link LinkTo(int f, int k) { return Link{static_cast<std::int16_t>(f), static_cast<std::int16_t>(k)}; }

  // The cursor after the cell at `i` was written.
  State After(int i, int colours, bool repeatable) const {
    const int row = RowOf(i), column = ColumnOf(i);
    // In the terminal's last column the cursor stays put without autowrap, and terminals
    // disagree on where exactly: only its row is known.
    const bool lastTerminalColumn = w_.placement_.ColumnOffset + column >= w_.columns_;
    return State{row, lastTerminalColumn ? 0 : column + 1, colours, repeatable};
  }

  // `b` is no better than `a`: the same cursor and colours, no dearer, and `a` may repeat
  // whatever `b` may.
  static bool Dominated(const Entry& a, const Entry& b) {
    return a.At.Row == b.At.Row && a.At.Column == b.At.Column && a.At.Colours == b.At.Colours &&
           (a.At.Repeatable || !b.At.Repeatable) && a.Cost <= b.Cost;
  }

  void Visit(int f) {
    std::vector<Entry>& bucket = s_.Buckets[At(f)];
    if (bucket.empty()) return;
    // States whose cursor is elsewhere only move, possibly to this very cell; those whose
    // cursor is here take every step after them. A state that the cheapest one does all
    // it does for no more is left out.
    std::size_t cheapest = 0;
    for (std::size_t k = 1; k < bucket.size(); ++k) {
      if (bucket[k].Cost < bucket[cheapest].Cost) cheapest = k;
    }
    for (std::size_t k = 0; k < bucket.size(); ++k) {
      if (k != cheapest && Dominated(bucket[cheapest], bucket[k])) bucket[k].Cost = kPruned;
    }
    for (std::size_t k = 0; k < bucket.size(); ++k) {
      if (bucket[k].Cost != kPruned && !AtCell(bucket[k].At, f)) Moves(f, static_cast<int>(k));
    }
    for (std::size_t k = 0; k < bucket.size(); ++k) {
      if (bucket[k].Cost != kPruned && AtCell(bucket[k].At, f)) Steps(f, static_cast<int>(k));
    }
  }

  // Past the last cell to draw, the state of entry (f, k) ends the frame as it stands.
  void End(int f, int k, const Entry& e) { Add(kCells, e.At, e.Cost, LinkTo(f, k), Step{}); }

  void Moves(int f, int k) {
    const Entry e = s_.Buckets[At(f)][At(k)];
    const int next = s_.NextNeeded[At(f)];
    if (next == kCells) return End(f, k, e);
    const Step move{Kind::kMove, 0, 0};
    const auto arrival = [&](int target) { return State{RowOf(target), ColumnOf(target), e.At.Colours, false}; };
    const auto go = [&](int target) { Take(f, k, e, target, arrival(target), move); };
    const State atNext = arrival(next);
    const std::uint32_t straight = Price(f, e.At, atNext, move);
    Add(next, atNext, e.Cost + straight, LinkTo(f, k), move);
    // Unchanged cells just before it may be cheaper to reach and write again ("CSI H" and a
    // blank rather than a position in the second column).
    // (A state at a cell of the same row writes them on anyway.)
    if (!AtCell(e.At, f) || RowOf(f) != RowOf(next)) {
      // Any way from such a cell to the next costs at least a byte a cell, or three bytes for
      // anything but a write (a move forward, a repeat, an erase), so at least min(cells, 3).
      // Where the next cell is no blank (so no erase covers it) and every cell on the way is
      // in the colours in force or in those of the next, the way round arrives where the
      // straight move does, in the same colours or after the same change to those of the next
      // cell that the straight way makes when it writes it, and with at best a repeat of the
      // cell before it, which the straight way pays for with the next cell's glyph. It is not
      // tried where it costs at least that much more.
      const Cell& drawn = CellAt(next);
      const bool repeat = caps().Repeat && ColumnOf(next) > 1 && Repeatable(next - 1) && CellAt(next - 1) == drawn;
      const std::uint32_t bar = straight + (repeat ? static_cast<std::uint32_t>(Glyph(next).size()) : 0);
      bool alike = !s_.Erasable[At(next)];
      for (int q = next - 1; q >= std::max(f, next - kLongestRewrite) && RowOf(q) == RowOf(next); --q) {
        const Attribute colours = CellAt(q).Colours;
        alike = alike && (colours == drawn.Colours || ColoursAfter(e.At.Colours, colours) == e.At.Colours);
        const State there = arrival(q);
        const std::uint32_t motion = Price(f, e.At, there, move);
        if (alike && motion + static_cast<std::uint32_t>(std::min(next - q, 3)) >= bar) continue;
        Add(q, there, e.Cost + motion, LinkTo(f, k), move);
      }
    }
    // An erase that covers the next cell may start further left, over blanks that look the
    // same already, where the cursor is cheaper to reach.
    if (!s_.Erasable[At(next)]) return;
    int start = next;
    while (start > f && ColumnOf(start) > 1 && s_.Erasable[At(start - 1)] && !s_.Needed[At(start - 1)] &&
           SamePaper(CellAt(start - 1).Colours, CellAt(next).Colours))
      --start;
    if (start == next) return;
    go(start);
    if (e.At.Column > 0 && e.At.Column < ColumnOf(next)) {
      const int below = next - (ColumnOf(next) - e.At.Column);
      if (below > start) go(below);
    }
  }

  void Steps(int f, int k) {
    const Entry e = s_.Buckets[At(f)][At(k)];
    const int next = s_.NextNeeded[At(f)];
    if (next == kCells) return End(f, k, e);
    const int row = RowOf(f);
    const int rowEnd = f + (kScreenColumns - ColumnOf(f));  // the row's last cell
    const Cell& cell = CellAt(f);
    const bool nearby = next == f || (RowOf(next) == row && next - f <= kLongestRewrite);

    // Write the cell, in its colours.
    if (nearby) {
      Take(f, k, e, f + 1, After(f, ColoursAfter(e.At.Colours, cell.Colours), Repeatable(f)),
           Step{Kind::kWrite, 1, cell.Colours.Value});
    }
    // Repeat the glyph just written over the equal cells that follow.
    if (caps().Repeat && e.At.Repeatable && ColumnOf(f) > 1) {
      const int last = s_.SameEnd[At(f - 1)];
      const int lastNeeded = s_.PreviousNeeded[At(last)] >= f ? s_.PreviousNeeded[At(last)] : -1;
      if (lastNeeded >= f && lastNeeded != last) {
        Take(f, k, e, lastNeeded + 1, After(lastNeeded, e.At.Colours, true), Step{Kind::kRepeat, lastNeeded - f + 1, 0});
      }
      if (last >= f) Take(f, k, e, last + 1, After(last, e.At.Colours, true), Step{Kind::kRepeat, last - f + 1, 0});
    }
    // Erase blanks: characters, or the rest of the row, in colours with the right paper.
    if (s_.Erasable[At(f)]) {
      const int last = s_.EraseEnd[At(f)];
      const int lastNeeded = s_.PreviousNeeded[At(last)] >= f ? s_.PreviousNeeded[At(last)] : -1;
      if (lastNeeded >= 0) {
        // The paper: the colours in force where they do, else the cell's, else only the
        // background changed.
        int options[2] = {cell.Colours.Value, -3};
        if (PaperFits(e.At.Colours, cell.Colours)) {
          options[0] = e.At.Colours;
        } else if (e.At.Colours >= 0) {
          const Attribute in{static_cast<std::uint8_t>(e.At.Colours)};
          options[1] = Attribute::Of(in.Foreground(), cell.Colours.Background(), in.Blink()).Value;
        }
        const bool toRowEnd = last == rowEnd && w_.placement_.ColumnOffset + kScreenColumns == w_.columns_;
        for (const int paper : options) {
          if (paper == -3) continue;
          const int colours =
              paper == e.At.Colours ? paper : ColoursAfter(e.At.Colours, Attribute{static_cast<std::uint8_t>(paper)});
          const State stay{e.At.Row, e.At.Column, colours, false};
          // (An erase to the row's end is never longer than one of the characters up to it.)
          const bool eraseLine = toRowEnd && caps().EraseLine;
          if (eraseLine) Take(f, k, e, rowEnd + 1, stay, Step{Kind::kEraseLine, 0, paper});
          if (caps().EraseCharacters) {
            if (lastNeeded != last) Take(f, k, e, lastNeeded + 1, stay, Step{Kind::kEraseCharacters, lastNeeded - f + 1, paper});
            if (!eraseLine) Take(f, k, e, last + 1, stay, Step{Kind::kEraseCharacters, last - f + 1, paper});
          }
        }
      }
    }
    if (!s_.Needed[At(f)]) Moves(f, k);
  }

  const FrameWriter& w_;
  FrameWriter::PlannerScratch& s_;
  const Screen& screen_;
  int neededCount_ = 0;
};

FrameWriter::FrameWriter(ColourMode colours, GlyphMode glyphs, TerminalCaps caps)
    : colours_(colours), glyphs_(glyphs), caps_(caps) {
  for (std::size_t code = 0; code < glyphBytes_.size(); ++code)
    AppendGlyph(glyphBytes_[code], static_cast<std::uint8_t>(code), glyphs_);
  scratch_ = std::make_unique<PlannerScratch>(colours_, glyphBytes_, caps_);
}

FrameWriter::~FrameWriter() = default;
FrameWriter::FrameWriter(FrameWriter&&) noexcept = default;
FrameWriter& FrameWriter::operator=(FrameWriter&&) noexcept = default;

void FrameWriter::Resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  const PanelPlacement placement = PlacePanel(rows, columns);
  const bool unmoved = placement.Fits && placement == placement_;
  rows_ = rows;
  columns_ = columns;
  placement_ = placement;
  if (unmoved) return;
  // A resize changes what the screen shows, not whether the cursor shows.
  const CursorShown cursor = cursorShown_;
  Invalidate();
  cursorShown_ = cursor;
}

void FrameWriter::Invalidate() {
  shown_.reset();
  noticeShown_ = false;
  coloursInForce_ = kUnknownColours;
  cursor_ = {};
  cursorShown_ = CursorShown::kUnknown;
}

void FrameWriter::InvalidateWithCursorHidden() {
  Invalidate();
  cursorShown_ = CursorShown::kHidden;
}

std::string FrameWriter::Plan(const Screen& screen, const Screen* shown, Cursor& cursor, int& colours, int& needed) {
  FramePlanner planner(*this, *scratch_, screen, shown, colours);
  needed = planner.Needed();
  std::optional<Cursor> finalCursor;
  if (screen.CursorVisible) finalCursor = Cursor{screen.CursorRow, std::min(screen.CursorColumn, kScreenColumns)};
  if (needed == 0 && !finalCursor) return {};
  return planner.Run(cursor, colours, finalCursor);
}

std::string FrameWriter::RenderNotice() {
  if (noticeShown_) return {};
  std::string out;
  if (caps_.HideCursor && cursorShown_ != CursorShown::kHidden) out += kHideCursor;
  out += coloursInForce_ == kDefaultColours ? kClearPlainScreen : kClearScreen;
  ByteString bytes(out);
  for (const NoticeLine& line : PlaceSmallWindowNotice(rows_, columns_)) {
    CursorPosition(bytes, line.Row, line.Column);
    out += line.Text;
  }
  shown_.reset();
  coloursInForce_ = kDefaultColours;
  cursor_ = {};
  cursorShown_ = caps_.HideCursor ? CursorShown::kHidden : CursorShown::kUnknown;
  noticeShown_ = true;
  return out;
}

std::string FrameWriter::Render(const Screen& screen) {
  if (!placement_.Fits) return RenderNotice();
  noticeShown_ = false;

  // Nothing changed: nothing to plan.
  if (shown_ && SameScreen(*shown_, screen) && (cursorShown_ == CursorShown::kShown) == screen.CursorVisible) return {};
  std::string out;
  int needed = 0;
  const bool full = !shown_;
  const CursorShown cursorBefore = cursorShown_;
  if (full) {
    // From a clear in the terminal's defaults, or, where the panel covers the whole terminal
    // and it erases in the background colour, in the colours of the commonest blank, whose
    // blanks are then there already. Those colours cost a few bytes more than the defaults'
    // before the clear, which a frame with few such blanks may not win back: there both
    // clears are planned and the shorter sent. (Planning the clear in the defaults too where
    // the blanks are many, as on the panel and the splash, would take the start-up's planning
    // from about 20 to 140 µs, for frames it never shortened.)
    constexpr int kFewBlanks = kScreenColumns;
    std::array<int, 2> clears = {kDefaultColours, kDefaultColours};
    std::size_t planned = 1;
    if (caps_.BackgroundColourErase && placement_.RowOffset == 0 && placement_.ColumnOffset == 0 &&
        rows_ == kScreenRows && columns_ == kScreenColumns && colours_ != ColourMode::kMonochrome) {
      std::array<int, 8> blanks{};
      std::array<int, 8> first{};
      for (const Cell& cell : screen.Cells) {
        if (cell.Character != ' ' || cell.Colours.Blink()) continue;
        // The colours of the first blank of each paper: the foreground is free, and the
        // first cells drawn may want it.
        if (blanks[static_cast<std::size_t>(cell.Colours.Background())]++ == 0)
          first[static_cast<std::size_t>(cell.Colours.Background())] = cell.Colours.Value;
      }
      const auto commonest = static_cast<std::size_t>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
      if (blanks[commonest] > 0) clears[0] = first[commonest];
      if (blanks[commonest] > 0 && blanks[commonest] < kFewBlanks) planned = 2;
    }
    const int coloursBefore = coloursInForce_;
    for (std::size_t c = 0; c < planned; ++c) {
      const int paper = clears[c];
      std::string attempt;
      int colours = coloursBefore;
      if (paper != colours) {
        attempt = paper == kDefaultColours ? std::string("\x1b[m")
                                           : SgrBetween(colours, Attribute{static_cast<std::uint8_t>(paper)}, colours_);
        colours = paper;
      }
      attempt += kClearPlainScreen;
      Cursor cursor;
      int count = 0;
      attempt += Plan(screen, nullptr, cursor, colours, count);
      if (c == 0 || attempt.size() < out.size()) {
        out = std::move(attempt);
        cursor_ = cursor;
        coloursInForce_ = colours;
        needed = count;
      }
    }
  } else {
    out = Plan(screen, &*shown_, cursor_, coloursInForce_, needed);
  }
  shown_ = screen;

  // A cursor left visible would be seen running across the changes.
  if (caps_.HideCursor && cursorBefore != CursorShown::kHidden && (full || needed > 0)) out.insert(0, kHideCursor);
  if (full || needed > 0) cursorShown_ = CursorShown::kHidden;
  if (screen.CursorVisible) {
    if (cursorShown_ != CursorShown::kShown && caps_.HideCursor) out += kShowCursor;
    cursorShown_ = CursorShown::kShown;
  } else if (cursorShown_ != CursorShown::kHidden && caps_.HideCursor) {
    out += kHideCursor;
    cursorShown_ = CursorShown::kHidden;
  }
  if (caps_.SynchronizedOutput && needed > kFewCells) {
    out.insert(0, kBeginUpdate);
    out += kEndUpdate;
  }
  return out;
}

}  // namespace kalvor
