// The fewest bytes that turn what a terminal shows into a frame, found by a search of its own:
// a cheapest-first search over every way to draw the cells in reading order with the
// sequences a terminal of the given abilities understands (cursor position, row and column
// addresses, forward moves, CR, LF, backspace, SGR as a change or as a reset, erase
// characters, erase to the row's end, a clear, and a repeat after a printable ASCII glyph).
// Each answer is replayed through the test terminal, which must show the same cells as after
// the writer's own bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/cp437.hpp"
#include "base/screen.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/palette.hpp"

namespace kalvor::bench {

class FewestBytes {
 public:
  // `shown` is what the terminal shows (null: unknown, so the answer starts with a clear);
  // the cursor and colours in force are those the writer had before the frame, as it knows
  // them. Returns the bytes, without the cursor's hide and show and the update marks, which
  // both sides send alike.
  FewestBytes(ColourMode mode, TerminalCaps caps, PanelPlacement at, int rows, int columns)
      : mode_(mode), caps_(caps), at_(at), rows_(rows), columns_(columns) {}

  std::string Draw(const Screen& target, const Screen* shown, int cursorRow, int cursorColumn, int colours,
                   std::optional<std::pair<int, int>> finalCursor) {
    if (shown) return Search(target, shown, -1, cursorRow, cursorColumn, colours, finalCursor);
    // From a clear, in the defaults or (where the panel covers the terminal) in the colours
    // of any blank of the frame.
    std::string best;
    std::vector<int> papers = {kDefault};
    if (caps_.BackgroundColourErase && at_.RowOffset == 0 && at_.ColumnOffset == 0 && rows_ == kScreenRows &&
        columns_ == kScreenColumns && mode_ != ColourMode::kMonochrome) {
      for (const Cell& cell : target.Cells) {
        if (cell.Character == ' ' && !cell.Colours.Blink()) {
          bool seen = false;
          for (int p : papers) seen = seen || (p >= 0 && Attribute{static_cast<std::uint8_t>(p)}.Background() == cell.Colours.Background());
          if (!seen) papers.push_back(cell.Colours.Value);
        }
      }
    }
    for (int paper : papers) {
      std::string bytes = paper == kDefault ? (colours == kDefault ? "" : "\x1b[m") : Sgr(colours, paper);
      bytes += "\x1b[2J";
      bytes += Search(target, nullptr, paper, 0, 0, paper, finalCursor);
      if (best.empty() || bytes.size() < best.size()) best = bytes;
    }
    return best;
  }

  static constexpr int kUnknown = -2;
  static constexpr int kDefault = -1;

 private:
  static constexpr int kCells = kScreenRows * kScreenColumns;

  struct Node {
    int Frontier, Row, Column, Colours;  // cursor in terminal coordinates; column 0 unknown, row 0 unknown
    bool Repeat;
    bool operator==(const Node&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Node& n) const {
      return ((static_cast<std::size_t>(n.Frontier) * 131 + static_cast<std::size_t>(n.Row)) * 257 +
              static_cast<std::size_t>(n.Column)) * 521 + static_cast<std::size_t>(n.Colours + 2) * 2 + n.Repeat;
    }
  };
  struct Seen {
    std::size_t Cost;
    Node From;
    std::string Bytes;
    bool Done = false;
  };

  std::string Glyph(const Cell& cell) const {
    std::string out;
    AppendGlyph(out, cell.Character, GlyphMode::kUtf8);
    return out;
  }
  bool Plain(Attribute a) const { return IsPlain(a, mode_); }
  bool Reversed(Attribute a) const { return a.Background() != 0 && a.Background() != 7; }
  // What an erase in `colours` leaves: the background, or in monochrome whether it is plain.
  int PaperOf(int colours) const {
    if (colours == kUnknown) return -100;
    if (colours == kDefault) return mode_ == ColourMode::kMonochrome ? 0 : -50;
    const Attribute a{static_cast<std::uint8_t>(colours)};
    if (mode_ == ColourMode::kMonochrome) return Reversed(a) ? 1 : 0;
    return a.Background();
  }
  bool ErasesTo(int colours, const Cell& cell) const {
    if (!caps_.BackgroundColourErase || cell.Character != ' ' || cell.Colours.Blink()) return false;
    if (mode_ == ColourMode::kMonochrome) return Plain(cell.Colours) && PaperOf(colours) == 0;
    return PaperOf(colours) == cell.Colours.Background();
  }
  // The SGR from `from` to `to`: the change, or a complete sequence, whichever is shorter.
  std::string Sgr(int from, int to) const {
    const Attribute target{static_cast<std::uint8_t>(to)};
    std::string complete = SgrFor(target, mode_);
    if (complete == "\x1b[0m") complete = "\x1b[m";
    if (from == kDefault) return Plain(target) ? std::string() : "\x1b[" + complete.substr(4);
    if (from == kUnknown) return complete;
    if (from == to) return {};
    const std::string change = SgrChange(Attribute{static_cast<std::uint8_t>(from)}, target, mode_);
    return change.size() <= complete.size() ? change : complete;
  }
  static std::string Csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

  // The shortest motion between terminal cells.
  std::string Motion(int row, int column, int toRow, int toColumn) const {
    if (row == toRow && column == toColumn) return {};
    std::string best = toRow == 1 && toColumn == 1 ? "\x1b[H"
                       : toColumn == 1             ? "\x1b[" + std::to_string(toRow) + "H"
                                                   : "\x1b[" + std::to_string(toRow) + ";" + std::to_string(toColumn) + "H";
    if (row == 0) return best;
    std::vector<std::string> vertical;
    if (row == toRow) vertical.push_back("");
    if (toRow > row && toRow - row <= 6) vertical.push_back(std::string(static_cast<std::size_t>(toRow - row), '\n'));
    if (toRow != row && caps_.RowAddress) vertical.push_back(Csi(toRow, 'd'));
    for (const std::string& v : vertical) {
      std::vector<std::string> horizontal;
      if (column == toColumn) horizontal.push_back("");
      if (column > 0 && toColumn > column) horizontal.push_back(Csi(toColumn - column, 'C'));
      if (column > 0 && toColumn < column && column - toColumn <= 6)
        horizontal.push_back(std::string(static_cast<std::size_t>(column - toColumn), '\b'));
      horizontal.push_back(toColumn == 1 ? std::string("\r") : "\r" + Csi(toColumn - 1, 'C'));
      if (caps_.ColumnAddress) horizontal.push_back(Csi(toColumn, 'G'));
      for (const std::string& h : horizontal) {
        if (v.size() + h.size() < best.size()) best = v + h;
        if (h.size() + v.size() < best.size()) best = h + v;
      }
    }
    return best;
  }

  std::string Search(const Screen& target, const Screen* shown, int clearedIn, int cursorRow, int cursorColumn,
                     int colours, std::optional<std::pair<int, int>> finalCursor) {
    std::vector<bool> needed(kCells + 1, false);
    std::vector<int> next(kCells + 1, kCells);
    for (int i = 0; i < kCells; ++i) {
      const Cell& cell = target.Cells[static_cast<std::size_t>(i)];
      if (shown) {
        needed[static_cast<std::size_t>(i)] = !(cell == shown->Cells[static_cast<std::size_t>(i)]);
      } else if (clearedIn == kDefault) {
        needed[static_cast<std::size_t>(i)] = !(cell.Character == ' ' && Plain(cell.Colours));
      } else {
        needed[static_cast<std::size_t>(i)] = !ErasesTo(clearedIn, cell);
      }
    }
    for (int i = kCells - 1; i >= 0; --i) next[static_cast<std::size_t>(i)] = needed[static_cast<std::size_t>(i)] ? i : next[static_cast<std::size_t>(i) + 1];

    const auto row = [&](int i) { return at_.RowOffset + i / kScreenColumns + 1; };
    const auto column = [&](int i) { return at_.ColumnOffset + i % kScreenColumns + 1; };
    const auto cell = [&](int i) -> const Cell& { return target.Cells[static_cast<std::size_t>(i)]; };
    // Every attribute of the frame, and the background-only variants an erase may use.
    std::vector<int> attributes;
    for (const Cell& c : target.Cells) {
      if (std::find(attributes.begin(), attributes.end(), c.Colours.Value) == attributes.end())
        attributes.push_back(c.Colours.Value);
    }

    std::unordered_map<Node, Seen, Hash> seen;
    using Item = std::pair<std::size_t, Node>;
    auto later = [](const Item& a, const Item& b) { return a.first > b.first; };
    std::priority_queue<Item, std::vector<Item>, decltype(later)> open(later);
    const auto offer = [&](const Node& from, const Node& to, std::size_t cost, std::string bytes) {
      auto [it, added] = seen.try_emplace(to, Seen{cost, from, bytes});
      if (!added) {
        if (it->second.Done || it->second.Cost <= cost) return;
        it->second = Seen{cost, from, std::move(bytes)};
      }
      open.push({cost, to});
    };
    const Node start{0, cursorRow, cursorColumn, colours, false};
    seen.emplace(start, Seen{0, start, ""});
    open.push({0, start});
    std::optional<Node> end;
    std::size_t endCost = 0;
    while (!open.empty()) {
      const auto [cost, node] = open.top();
      open.pop();
      Seen& here = seen.at(node);
      if (here.Done || here.Cost < cost) continue;
      here.Done = true;
      const int f = node.Frontier;
      if (f == kCells) {
        // The cursor where the frame wants it, if it shows.
        std::string tail = finalCursor ? Motion(node.Row, node.Column, at_.RowOffset + finalCursor->first,
                                                at_.ColumnOffset + finalCursor->second)
                                       : "";
        if (!end || cost + tail.size() < endCost) {
          end = node;
          endCost = cost + tail.size();
          finalTail_ = tail;
        }
        if (!finalCursor) break;
        continue;
      }
      if (end && cost >= endCost) break;
      const int n = next[static_cast<std::size_t>(f)];
      const int here_row = row(f), rowLast = f + (kScreenColumns - 1 - f % kScreenColumns);
      const bool atFrontier = node.Row == here_row && node.Column == column(f);
      // Skip unneeded cells: move to any cell from here to the next needed one, on its row.
      if (n > f || !atFrontier) {
        const int from = std::max(f, n == kCells ? n : n - n % kScreenColumns);
        if (n == kCells) {
          offer(node, Node{kCells, node.Row, node.Column, node.Colours, false}, cost, "");
        } else {
          for (int q = from; q <= n; ++q) {
            const std::string m = Motion(node.Row, node.Column, row(q), column(q));
            offer(node, Node{q, row(q), column(q), node.Colours, false}, cost + m.size(), m);
          }
        }
      }
      if (!atFrontier || n == kCells) continue;
      // Write the cell, in its colours.
      {
        const Cell& c = cell(f);
        const std::string bytes = Sgr(node.Colours, c.Colours.Value) + Glyph(c);
        const int colour = node.Colours == kDefault && Plain(c.Colours) ? kDefault : c.Colours.Value;
        const int after = column(f) >= columns_ ? 0 : column(f) + 1;
        const std::string g = Glyph(c);
        offer(node, Node{f + 1, here_row, after, colour, g.size() == 1 && g[0] >= 0x20 && g[0] < 0x7f}, cost + bytes.size(), bytes);
      }
      // Repeat the glyph just written.
      if (caps_.Repeat && node.Repeat && f % kScreenColumns > 0) {
        for (int k = 1; f + k - 1 <= rowLast && cell(f + k - 1) == cell(f - 1); ++k) {
          const int last = f + k - 1;
          const int after = column(last) >= columns_ ? 0 : column(last) + 1;
          offer(node, Node{f + k, here_row, after, node.Colours, true}, cost + Csi(k, 'b').size(), Csi(k, 'b'));
        }
      }
      // Erase from here, in any colours with the right paper.
      if (caps_.BackgroundColourErase) {
        std::vector<int> papers = {node.Colours};
        for (int a : attributes) papers.push_back(a);
        if (node.Colours >= 0) {
          const Attribute in{static_cast<std::uint8_t>(node.Colours)};
          for (int a : attributes)
            papers.push_back(Attribute::Of(in.Foreground(), Attribute{static_cast<std::uint8_t>(a)}.Background(), in.Blink()).Value);
        }
        for (int paper : papers) {
          if (!ErasesTo(paper, cell(f))) continue;
          const std::string sgr = paper == node.Colours ? "" : Sgr(node.Colours, paper);
          int k = 0;
          while (f + k <= rowLast && ErasesTo(paper, cell(f + k))) ++k;
          if (caps_.EraseCharacters) {
            for (int j = 1; j <= k; ++j) {
              const std::string bytes = sgr + Csi(j, 'X');
              offer(node, Node{f + j, node.Row, node.Column, paper, false}, cost + bytes.size(), bytes);
            }
          }
          if (caps_.EraseLine && f + k - 1 == rowLast && at_.ColumnOffset + kScreenColumns == columns_) {
            const std::string bytes = sgr + "\x1b[K";
            offer(node, Node{rowLast + 1, node.Row, node.Column, paper, false}, cost + bytes.size(), bytes);
          }
        }
      }
    }
    std::string out = finalTail_;
    for (Node at = *end; !(at == start);) {
      const Seen& s = seen.at(at);
      out.insert(0, s.Bytes);
      at = s.From;
    }
    return out;
  }

  ColourMode mode_;
  TerminalCaps caps_;
  PanelPlacement at_;
  int rows_, columns_;
  std::string finalTail_;
};

}  // namespace kalvor::bench
