// The second page (key P): the wire, its metal, the former, the stray capacitance and the
// frequency of work as inputs stepped like the first page's values; the coil as it will really
// behave (mean diameter, round-wire inductance, self-capacitance and self-resonance, the
// loaded tuning range, the losses and Q); its two warnings; and the design from a target
// inductance or band, which changes the first page's turns, length or diameter.
#pragma once

#include <optional>

#include "panel/coil_figures.hpp"
#include "panel/panel_state.hpp"
#include "panel/second_page_layout.hpp"

namespace kalvor {

// Clears the screen in the page's colours, draws its frame and everything on it.
void RedrawSecondPage(PanelState& panel);

// Recomputes the figures and writes them, the design's values, the warnings and the message.
void UpdateSecondPage(PanelState& panel);

// Clears the message: besides the fields, all that a move of the selection changes.
void ClearSecondPageMessage(PanelState& panel);

// The inputs at their fields and the highlight of the selected one, drawn before every key
// is read while the page is shown.
void DrawExtraFields(TextConsole& console, const SecondPage& page);

// Moves the selection to the next input shown below (`down`) or above; false, and nothing
// moved, at the end.
bool MoveExtraSelection(SecondPage& page, bool down);

// Whether the selection is on the design from a target (the target, its values, what is free).
bool SelectsTarget(const SecondPage& page);

// The design from the target: the first page's values take the design found, and the message
// says what was found or why nothing was.
void SolveForTarget(PanelState& panel);

// The figure a row of the page shows, from the figures computed: none where the row is blank.
std::optional<double> FigureOf(layout::second::Figure figure, const SecondPageFigures& figures);
std::optional<double> FigureAt(layout::second::AtFigure figure, const FiguresAt& at);

}  // namespace kalvor
