// Every cell the panel writes between full redraws, once, as data: the value fields and the
// selection marker, the results, the accuracy line of row 22 and the save confirmation, each
// with its cell, its mask (which fixes its width) and its colours. The code that draws them
// holds no row, column or colour of its own; the static frame is the table of screen_layout.
// Rows and columns count from 1; texts are UTF-8 as the glyphs look.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pc_console/numeric_formats.hpp"
#include "pc_console/text_console.hpp"
#include "core/design_state.hpp"
#include "panel/panel_colours.hpp"

namespace kalvor::layout {

struct Place {
  int Row;
  int Column;
};

// A number through its mask at its cell, in its colours.
struct Number {
  Place At;
  const NumericMask& Mask;
  ColourPair Colours;
};

// A text at its cell in its colours.
struct Text {
  Place At;
  std::string_view Utf8;
  ColourPair Colours;
};

// A text written at the cursor, straight after the number before it, in its own colours: it
// moves right with a number wider than its field.
struct Trailer {
  std::string_view Utf8;
  ColourPair Colours;
};

// ---- The value fields (the field table) and the selection marker --------------------------

// Items 1 to 5 show their value through their mask; item 6 has a line of its own instead.
struct ValueField {
  Item Shows;
  Place At;
  const NumericMask* Mask;  // none for item 6
};
inline constexpr std::array<ValueField, kItemCount> kValueFields = {{
    {Item::CoilLength, {6, 53}, &masks::kWhole},
    {Item::Turns, {8, 53}, &masks::kOneDecimal},  // the turns and the diameter may hold halves
    {Item::FormerDiameter, {11, 53}, &masks::kOneDecimal},
    {Item::CapMin, {15, 53}, &masks::kWhole},
    {Item::CapMax, {16, 53}, &masks::kWhole},
    {Item::InductanceEntry, {18, 54}, nullptr},
}};
constexpr const ValueField& FieldOf(Item item) { return kValueFields[static_cast<std::size_t>(item) - 1]; }

inline constexpr ColourPair kFieldColours = colours::kNormal;
// The selected item is written once more in these, over its own cells.
inline constexpr ColourPair kSelectedColours = colours::kHighlight;
inline constexpr std::string_view kInductanceEntryLine = " ↓↑ Varia solo Ind.za";
// The marker of item 6 covers only the blank and the two arrows.
inline constexpr std::string_view kInductanceEntryMarker = " ↓↑";

// ---- The results ---------------------------------------------------------------------------

// The unit of every inductance the panel shows.
inline constexpr std::string_view kInductanceUnit = "µH";

// The fixed-spacing indicator: the frame writes it, and the results show it only while the
// spacing is fixed, blanking its cells in the label colours otherwise.
inline constexpr Text kFixedSpacingIndicator{{7, 61}, "Spaziatura fissa", colours::kFixedSpacing};
inline constexpr ColourPair kNoFixedSpacingColours = colours::kLabel;

inline constexpr Number kInductance{{18, 33}, masks::kInductance, colours::kNormal};
inline constexpr Trailer kInductanceUnitText{kInductanceUnit, colours::kUnit};

// A frequency with its unit, and the reactance of the same row with its label. The label ends
// on the frequency's first cell, so a four-digit frequency loses that digit to the colon.
struct ResultRow {
  Number Frequency;
  Trailer Unit;
  Number Reactance;
  Trailer Label;
};
inline constexpr ResultRow kMinRow{{{20, 35}, masks::kFrequency, colours::kNormal},
                                   {"Mhz min ", colours::kUnit},
                                   {{20, 1}, masks::kReactance, colours::kNormal},
                                   {"Reatt. Cond. e bobina a:", colours::kLabel}};
inline constexpr ResultRow kMaxRow{{{21, 35}, masks::kFrequency, colours::kNormal},
                                   {"Mhz max ", colours::kUnit},
                                   {{21, 1}, masks::kReactance, colours::kNormal},
                                   {"Reatt. Cond. e bobina a:", colours::kLabel}};
// What an absent frequency leaves, in the frequency's colours: its field, its unit and the
// colon of an old label.
inline constexpr std::size_t kAbsentFrequencyBlanks = 17;

inline constexpr Number kTurnSpacing{{6, 60}, masks::kTurnSpacing, colours::kNormal};
// In the spacing's place when it is too small, in the colours the reactances left: black when
// a reactance label was written, blue otherwise.
inline constexpr Place kShortSpacingHintPlace{6, 61};
inline constexpr std::string_view kShortSpacingHint = "  allungare bobina ";

inline constexpr Number kWireLength{{4, 30}, masks::kWireLength, colours::kNormal};
// Its number lies exactly on the coil-length value field, and its last blank on the first
// cell of the spacing text, so switching between spacing and hint leaves no trace.
inline constexpr Number kCoilLength{{6, 30}, masks::kCoilLength, colours::kNormal};

// The square loop antenna: side and diagonal, then blanks to the end of the row. Without a
// loop the row is blanked whole, in the colours the coil length left.
struct LoopRow {
  Place At;
  const NumericMask& Side;
  const NumericMask& Diagonal;
  ColourPair Colours;
};
inline constexpr LoopRow kLoop{{5, 1}, masks::kLoopSide, masks::kLoopDiagonal, colours::kLoop};

// ---- The accuracy line of row 22 (key N) ---------------------------------------------------
//
//  Nagaoka:    183.450 µH  scarto Wheeler:  +1.50 %  autorisonanza:      3.155 MHz
//  1        10          22 24              41      48 49             65          77

inline constexpr int kAccuracyRow = 22;

enum class AccuracyFigure { kNone, kCurrentSheetInductance, kWheelerDeviation, kSelfResonance };

struct AccuracyPiece {
  int Column;
  ColourPair Colours;
  std::string_view Utf8;  // a label or unit; empty for a figure
  AccuracyFigure Figure;
  const NumericMask* Mask;  // the figure's
};

// Every piece at a fixed cell, so a number wider than its field never pushes what follows off
// the row: the next piece simply writes over the excess. The self-resonance has the twelve
// cells of the inductance's mask, up to 999,999.999 MHz; the deviation carries its sign.
inline constexpr std::array<AccuracyPiece, 9> kAccuracyLine = {{
    {1, colours::kLabel, " Nagaoka:", AccuracyFigure::kNone, nullptr},
    {10, colours::kNormal, {}, AccuracyFigure::kCurrentSheetInductance, &masks::kInductance},
    {22, colours::kUnit, kInductanceUnit, AccuracyFigure::kNone, nullptr},
    {24, colours::kLabel, "  scarto Wheeler:", AccuracyFigure::kNone, nullptr},
    {41, colours::kNormal, {}, AccuracyFigure::kWheelerDeviation, &masks::kDeviation},
    {48, colours::kUnit, "%", AccuracyFigure::kNone, nullptr},
    {49, colours::kLabel, "  autorisonanza:", AccuracyFigure::kNone, nullptr},
    {65, colours::kNormal, {}, AccuracyFigure::kSelfResonance, &masks::kInductance},
    {77, colours::kUnit, "MHz", AccuracyFigure::kNone, nullptr},
}};
// Where the self-resonance's pieces begin.
inline constexpr std::size_t kSelfResonancePieces = 6;

// The same line when the capacitor tunes the coil to half its self-resonance or beyond: the
// label says the self-resonance is near, in the warning colours, and the figure keeps eleven
// cells (up to 99,999.999 MHz, beyond any tuning capacitor's reach in practice).
//
//  ... +1.50 % autoris. VICINA:     3.755 MHz
//             49        59    65     77
inline constexpr NumericMask kReachedResonanceMask = ParseMask("#####,.### ");
inline constexpr std::array<AccuracyPiece, 5> kReachedSelfResonance = {{
    {49, colours::kLabel, " autoris. ", AccuracyFigure::kNone, nullptr},
    {59, colours::kWarning, "VICINA", AccuracyFigure::kNone, nullptr},
    {65, colours::kLabel, ":", AccuracyFigure::kNone, nullptr},
    {66, colours::kNormal, {}, AccuracyFigure::kSelfResonance, &kReachedResonanceMask},
    {77, colours::kUnit, "MHz", AccuracyFigure::kNone, nullptr},
}};
// Nothing above reaches the last column, so the line never wraps onto the help bars; this
// blank closes it.
inline constexpr Text kAccuracyLineEnd{{kAccuracyRow, kScreenColumns}, " ", colours::kNormal};

// ---- The save confirmation -----------------------------------------------------------------

// Shown for a second in the colours the save command set, then erased with as many blanks.
inline constexpr Place kSaveNoticePlace{21, 30};
inline constexpr std::string_view kSavedNotice = " *** MEMORIZZATO *** ";
inline constexpr std::string_view kNotSavedNotice = " *** NON SALVATO *** ";
static_assert(kSavedNotice.size() == kNotSavedNotice.size(), "the erase covers either notice");

// ---- Writing them --------------------------------------------------------------------------

// The code page 437 bytes of a layout text.
std::string Encoded(std::string_view utf8);

// The width of a mask's text: its literal parts and its field.
std::size_t MaskWidth(const NumericMask& mask);

// The masked text of a figure of the physics, blanks as wide when there is none (or it is not
// a finite single).
std::string MaskedFigure(const NumericMask& mask, const std::optional<double>& figure);

// `value` through the number's mask at its cell, in its colours.
void WriteNumber(TextConsole& console, const Number& number, float value, bool lineEnd);

// The trailer at the cursor, in its colours.
void WriteTrailer(TextConsole& console, const Trailer& trailer, bool lineEnd);

}  // namespace kalvor::layout
