// Turns the model screen into the bytes a terminal needs to show it: only what changed since
// the last frame, the panel centred in a larger terminal, a short notice in one too small.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/screen.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/palette.hpp"
#include "terminal/terminal_caps.hpp"

namespace kalvor {

// Where the 80 x 25 panel sits in a terminal of `rows` x `columns`.
struct PanelPlacement {
  bool Fits = true;
  int RowOffset = 0;     // terminal rows above the panel
  int ColumnOffset = 0;  // terminal columns left of it
  friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};
PanelPlacement PlacePanel(int rows, int columns);

// The notice shown instead of the panel in a terminal too small for it, broken into lines
// no wider than `columns`.
std::vector<std::string> SmallTerminalNotice(int rows, int columns);

class FrameWriter {
 public:
  FrameWriter(ColourMode colours, GlyphMode glyphs, TerminalCaps caps = {})
      : colours_(colours), glyphs_(glyphs), caps_(caps) {}

  // The terminal's size. A change that moves the panel (or brings or ends the notice)
  // repaints everything; one that leaves the panel where it was sends nothing.
  void Resize(int rows, int columns);

  // The terminal said it has synchronized output: frames of more than a few cells are sent
  // between its begin and end marks, so that none is ever seen half drawn.
  void UseSynchronizedOutput(bool on) { caps_.SynchronizedOutput = on; }

  // What the terminal shows is unknown (it was handed to another program, or re-entered):
  // the next frame is drawn in full, from a cleared screen with the cursor hidden.
  void Invalidate();

  // The bytes that turn what the terminal shows into `screen`; empty when nothing changed.
  // They never rely on the terminal's automatic wrap, which the panel keeps switched off.
  std::string Render(const Screen& screen);

  const PanelPlacement& Placement() const { return placement_; }

 private:
  // The shortest bytes that take the cursor to a panel cell; `rewrite` when they are the
  // cells in between, written again.
  std::string Motion(int row, int column, bool& rewrite) const;
  void MoveTo(std::string& out, int row, int column);
  void SelectColours(std::string& out, Attribute colours);
  // The colours for erasing blanks of `colours`: only the background counts.
  void SelectPaper(std::string& out, Attribute colours);
  bool SamePaper(Attribute a, Attribute b) const;
  void WriteCell(std::string& out, int row, int column, const Cell& cell);
  bool Blank(const Cell& cell) const;
  bool Erasable(const Cell& cell) const;
  // Draw the run that starts at `column` and whose last cell that needs drawing is `last`
  // with one sequence, when that is shorter: an erase for blanks that erase alike, a repeat
  // for equal cells. They give the column after what they drew, or 0 when the run is better
  // drawn cell by cell.
  int EraseRun(std::string& out, const Screen& screen, int row, int column, int last, bool moreInRow);
  int RepeatRun(std::string& out, const Screen& screen, int row, int column, int last);
  std::string RenderNotice();

  ColourMode colours_;
  GlyphMode glyphs_;
  TerminalCaps caps_;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  PanelPlacement placement_;

  // What the terminal is known to show and be in; unknown ones are empty.
  std::optional<Screen> shown_;
  bool noticeShown_ = false;
  std::optional<Attribute> attribute_;
  bool plain_ = false;               // the terminal's default colours are in force (`attribute_` unknown)
  const Screen* drawing_ = nullptr;  // the frame being drawn, during Render
  int cellsDrawn_ = 0;
  int cursorRow_ = 0;  // panel coordinates; 0 when unknown (a known row may have column 0)
  int cursorColumn_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace kalvor
