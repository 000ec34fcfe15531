// The accuracy line of row 22, shown on request (key N): the current-sheet inductance of the
// geometry, how far the panel's inductance lies from it, and the coil's self-resonance. Its
// cells are in panel_layout.
#pragma once

#include <optional>

#include "pc_console/text_console.hpp"
#include "core/accuracy.hpp"

namespace kalvor {

// The line's place on the screen: whether the user has it on, and what row 22 held before the
// line was drawn over it, so that turning it off gives the row back exactly (after a recovery
// that is the clear in the colours of the failure, not the panel's own).
class AccuracyLine {
 public:
  bool On() const { return on_; }
  void TurnOn() { on_ = true; }
  // Gives the row back as it was before the line covered it.
  void TurnOff(TextConsole& console);

  // Draws the line; the first drawing since the screen was cleared keeps what it covers.
  void Show(TextConsole& console, const AccuracyFigures& figures);

  // The screen was cleared: row 22 holds what the clear left, nothing of the line.
  void ScreenCleared() { covered_.reset(); }

 private:
  bool on_ = false;  // kept across full redraws
  std::optional<TextConsole::Row> covered_;
};

}  // namespace kalvor
