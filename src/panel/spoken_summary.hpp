// What the panel tells a screen reader, in Italian, taken from the design, its results and the
// second page's inputs and figures (not from the cells drawn): after a key, what the key
// changed; on request, every value and result of the page shown, one sentence a line. Numbers
// come through the screen's own masks, written as an Italian voice reads them (a decimal comma,
// no thousands separator), with their units spelled out; no line or block character is ever
// part of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc_console/numeric_formats.hpp"
#include "core/accuracy.hpp"
#include "core/coil_calc.hpp"
#include "core/design_state.hpp"
#include "core/extra_inputs.hpp"
#include "panel/coil_figures.hpp"
#include "panel/panel_state.hpp"
#include "panel/second_page_state.hpp"

namespace kalvor {

// The second page as it is told while it is shown: its inputs, the one selected and its
// message, with the figures of the design and those inputs.
struct SecondPageFacts {
  SecondPage Page;
  SecondPageFigures Figures;
};

// The panel as it is told: the design, its results, the accuracy figures while their line is
// on, and the second page while it is shown. Results are absent only when the design cannot
// be computed.
struct PanelFacts {
  DesignState Design;
  std::optional<CoilResults> Results;
  std::optional<AccuracyFigures> Accuracy;
  std::optional<SecondPageFacts> Second;
};

// The facts of the panel now, computed afresh on a copy of its design.
PanelFacts FactsOf(const PanelState& panel);

// A value as spoken: the text `mask` gives it on the screen, without its literal text, blanks
// and thousands separators, with a decimal comma ("4,317.383" is "4317,383").
std::string SpokenNumber(const NumericMask& mask, float value);

// "Diametro del supporto: 301,0 millimetri".
std::string SpokenItem(const DesignState& design, Item item);

// "Diametro nudo del filo: 0,50 millimetri".
std::string SpokenInput(const SecondPage& page, ExtraItem input);

// A message of the second page (a design from a target, a word on its file) as a voice reads
// it: a decimal comma between digits, the units spelled out.
std::string SpokenMessage(std::string_view message);

// What a key changed, as one text. On the first page: fixed spacing turned on or off, the
// accuracy line shown (its figures) or hidden, and otherwise, or besides, the selected item
// with its value, the inductance and the tuning range. On the second page: its message (what a
// design from a target found, or why nothing), the selected input with its value, the
// inductance, the self-resonance, the tuning range, Q and the warnings that hold. A turn of
// the page says first which page is now shown.
std::string SpokenChange(const PanelFacts& before, const PanelFacts& after);

// Every value and result of the page shown, one sentence a line. The first page: the six
// values (the selected one said so), the inductance and the tuning range, the spacing, the
// wire, the reactances, the loop antenna, the fixed spacing and the accuracy line. The second:
// the design it is of, its inputs (the selected one said so), the coil's figures, the losses at
// the frequencies shown, the warnings and the message.
std::vector<std::string> SpokenResults(const PanelFacts& facts);

// The opening notice.
std::string_view SpokenSplash();

// The save's outcome: "MEMORIZZATO." or "NON SALVATO: " and the reason given.
std::string SpokenSave(bool saved, std::string_view reason);

}  // namespace kalvor
