// Turns the model screen into the bytes a terminal needs to show it: only what changed since
// the last frame, the panel centred in a larger terminal, a short notice in one too small.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/screen.hpp"
#include "platform/terminal/glyphs.hpp"
#include "platform/terminal/palette.hpp"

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
  FrameWriter(ColourMode colours, GlyphMode glyphs) : colours_(colours), glyphs_(glyphs) {}

  // The terminal's size; a change repaints everything, since terminals rearrange or lose
  // their content when resized.
  void Resize(int rows, int columns);

  // What the terminal shows is unknown (it was handed to another program, or re-entered):
  // the next frame is drawn in full, from a cleared screen with the cursor hidden.
  void Invalidate();

  // The bytes that turn what the terminal shows into `screen`; empty when nothing changed.
  // They never rely on the terminal's automatic wrap, which the panel keeps switched off.
  std::string Render(const Screen& screen);

  const PanelPlacement& Placement() const { return placement_; }

 private:
  void MoveTo(std::string& out, int row, int column);
  void WriteCell(std::string& out, int row, int column, const Cell& cell);
  std::string RenderNotice();

  ColourMode colours_;
  GlyphMode glyphs_;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  PanelPlacement placement_;

  // What the terminal is known to show and be in; unknown ones are empty.
  std::optional<Screen> shown_;
  bool noticeShown_ = false;
  std::optional<Attribute> attribute_;
  int cursorRow_ = 0;  // panel coordinates; 0 when unknown (a known row may have column 0)
  int cursorColumn_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace kalvor
