// Every cell the second page writes between its full redraws, once, as data: the design's
// values on row 2, the inputs with their labels, fields and units (the selected one
// highlighted), the coil's figures, the losses at the frequencies shown, the two warnings and
// the message of the design from a target. The page's static frame is the step table of
// second_page.cpp. Rows and columns count from 1; texts are UTF-8 as the glyphs look.
//
//  ┌─ Filo e circuito ─────────────────────┐┌─ La bobina reale ─────────────────────┐
//  │ label                  field      unit││ label                number     unit  │
//  3                     22  25        34 36 43                    64        73 75
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "pc_console/numeric_formats.hpp"
#include "core/extra_inputs.hpp"
#include "panel/panel_colours.hpp"
#include "panel/panel_layout.hpp"

namespace kalvor::layout::second {

// ---- Row 2: the design the figures are of ----------------------------------------------------

// Written one after another from column 1, each straight after the one before, and cut at the
// row's end, so a value too wide for its field pushes the rest right but never off the row.
inline constexpr Place kDesignRow{2, 1};
inline constexpr ColourPair kDesignColours = colours::kNormal;
struct DesignPiece {
  Item Shows;
  NumericMask Mask;
};
inline constexpr std::array<DesignPiece, 5> kDesignPieces = {{
    {Item::CoilLength, ParseMask(" lunghezza #### mm")},
    {Item::Turns, ParseMask("  spire ####.#")},
    {Item::FormerDiameter, ParseMask("  diametro ####.# mm")},
    {Item::CapMin, ParseMask("  capacità ####")},
    {Item::CapMax, ParseMask(" - #### pF")},
}};

// ---- The inputs ------------------------------------------------------------------------------

inline constexpr NumericMask kMillimetres = ParseMask("#######.##");
inline constexpr NumericMask kPicofarads = ParseMask("########.#");
inline constexpr NumericMask kDecades = ParseMask("#####,.###");

inline constexpr int kInputLabelColumn = 3;
inline constexpr int kInputLabelWidth = 20;
inline constexpr int kInputUnitColumn = 36;
inline constexpr int kInputUnitWidth = 3;
inline constexpr int kFieldEnd = 34;  // every field ends here, its text right-aligned

// An input's row: its label, its field (a number through its mask, or the word of a choice,
// right-aligned in the field) and its unit. An input whose value 0 means something of its own
// shows that word instead, without a unit.
struct InputRow {
  ExtraItem Shows;
  int Row;
  std::string_view Label;
  int Width;                 // of the field, ending at kFieldEnd; the highlight covers it
  const NumericMask* Mask;   // a number's; none for a choice
  std::span<const std::string_view> Words;  // a choice's
  std::string_view ZeroWord;
  std::string_view Unit;
};
inline constexpr std::array<InputRow, kExtraCount> kInputRows = {{
    {ExtraItem::Wire, 5, "filo, diametro nudo", 10, &kMillimetres, {}, "nessuno", "mm"},
    {ExtraItem::Metal, 6, "conduttore", 13, nullptr, kMetalNames, {}, {}},
    {ExtraItem::Permittivity, 7, "εr supporto (1=aria)", 10, &kMillimetres, {}, {}, {}},
    {ExtraItem::Stray, 8, "capacità parassita", 10, &kPicofarads, {}, {}, "pF"},
    {ExtraItem::Frequency, 9, "frequenza di lavoro", 10, &kDecades, {}, "estremi", "MHz"},
    {ExtraItem::TargetKind, 11, "obiettivo", 13, nullptr, kTargetNames, {}, {}},
    {ExtraItem::TargetInductance, 12, "induttanza voluta", 10, &kDecades, {}, {}, "µH"},
    {ExtraItem::BandLow, 12, "gamma voluta, min", 10, &kDecades, {}, {}, "MHz"},
    {ExtraItem::BandHigh, 13, "gamma voluta, max", 10, &kDecades, {}, {}, "MHz"},
    {ExtraItem::Free, 14, "da trovare", 13, nullptr, kFreeNames, {}, {}},
}};
constexpr const InputRow& RowOf(ExtraItem item) { return kInputRows[static_cast<std::size_t>(item) - 1]; }

inline constexpr ColourPair kInputLabelColours = colours::kLabel;
inline constexpr ColourPair kInputUnitColours = colours::kUnit;

// ---- The coil's figures ----------------------------------------------------------------------

enum class Figure {
  kMeanDiameter,
  kCurrentSheet,
  kRoundWire,
  kSelfCapacitance,
  kGap,
  kSelfResonance,
  kMedhurst,
  kLoadedMin,
  kLoadedMax,
};

inline constexpr int kFigureLabelColumn = 43;
inline constexpr int kFigureColumn = 64;
inline constexpr int kFigureUnitColumn = 75;

// A figure's row: its label, its number through its mask, its unit (none for Q).
template <typename Which>
struct FigureRowOf {
  Which Shows;
  int Row;
  std::string_view Label;
  const NumericMask& Mask;
  std::string_view Unit;
};
using FigureRow = FigureRowOf<Figure>;
inline constexpr std::array<FigureRow, 9> kFigureRows = {{
    {Figure::kMeanDiameter, 5, "diametro medio", kMillimetres, "mm"},
    {Figure::kCurrentSheet, 6, "L foglio di corrente", kDecades, "µH"},
    {Figure::kRoundWire, 7, "L con il filo tondo", kDecades, "µH"},
    {Figure::kSelfCapacitance, 8, "capacità propria", kDecades, "pF"},
    {Figure::kGap, 9, "aria tra le spire", kMillimetres, "mm"},
    {Figure::kSelfResonance, 11, "autorisonanza", kDecades, "MHz"},
    {Figure::kMedhurst, 12, "autoris. (Medhurst)", kDecades, "MHz"},
    {Figure::kLoadedMin, 13, "sintonia, minima", kDecades, "MHz"},
    {Figure::kLoadedMax, 14, "sintonia, massima", kDecades, "MHz"},
}};

// ---- At the frequencies shown ----------------------------------------------------------------

enum class AtFigure { kFrequency, kResistance, kQ, kApparentInductance };

inline constexpr NumericMask kOhms = ParseMask("#####.####");
inline constexpr NumericMask kMerit = ParseMask("##########");

inline constexpr int kAtLabelColumn = 3;
// The columns of the two frequencies; each number's unit follows a blank after its field.
inline constexpr std::array<int, 2> kAtColumns = {30, 55};

using AtRow = FigureRowOf<AtFigure>;
inline constexpr std::array<AtRow, 4> kAtRows = {{
    {AtFigure::kFrequency, 17, "frequenza", kDecades, "MHz"},
    {AtFigure::kResistance, 18, "resistenza in c.a.", kOhms, "ohm"},
    {AtFigure::kQ, 19, "fattore di merito Q", kMerit, {}},
    {AtFigure::kApparentInductance, 20, "induttanza apparente", kDecades, "µH"},
}};

inline constexpr ColourPair kFigureColours = colours::kNormal;
inline constexpr ColourPair kFigureLabelColours = colours::kLabel;
inline constexpr ColourPair kFigureUnitColours = colours::kUnit;

// ---- The warnings and the message ------------------------------------------------------------

// Shown in the warning colours while they hold, blanks in the page's own otherwise.
inline constexpr Text kSelfResonanceWarning{{22, 1}, " ! accordo oltre metà autorisonanza ", colours::kWarning};
inline constexpr Text kOverlapWarning{{22, 41}, " ! filo più grosso del passo ", colours::kWarning};
inline constexpr ColourPair kNoWarningColours = colours::kNormal;

// The outcome of the design from a target, or a word on the second page's file, until the
// next key: a design found in the page's colours, anything else in the warning colours.
// It is written with a blank either side, and cut at the row's end.
inline constexpr Place kMessagePlace{23, 1};
inline constexpr ColourPair kMessageColours = colours::kNormal;
inline constexpr ColourPair kProblemColours = colours::kWarning;

inline constexpr std::string_view kFileRefused = "PARAM2.DAT non è leggibile: la seconda pagina parte dai valori iniziali.";

}  // namespace kalvor::layout::second
