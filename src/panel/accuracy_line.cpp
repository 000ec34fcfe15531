#include "panel/accuracy_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "console/numeric_formats.hpp"
#include "panel/panel_colours.hpp"
#include "panel/results_panel.hpp"

namespace kalvor {
namespace {

constexpr int kRow = 22;

// The self-resonance has the twelve cells of the inductance's mask, up to 999,999.999 MHz.
constexpr const NumericMask& kSelfResonanceMask = masks::kInductance;

struct Piece {
  int Column;
  ColourPair Colours;
  std::string_view Utf8Text;  // a label or unit; empty for the number of `Field`
  int Field;             // 0 inductance, 1 deviation, 2 self-resonance
};

// Every piece at a fixed cell, so a number wider than its field never pushes what follows
// off the row: the next piece simply writes over the excess.
constexpr std::array<Piece, 9> kPieces = {{
    {1, colours::kLabel, " Nagaoka:", -1},
    {10, colours::kNormal, {}, 0},
    {22, colours::kUnit, kInductanceUnit, -1},
    {24, colours::kLabel, "  scarto Wheeler:", -1},
    {41, colours::kNormal, {}, 1},
    {48, colours::kUnit, "%", -1},
    {49, colours::kLabel, "  autorisonanza:", -1},
    {65, colours::kNormal, {}, 2},
    {77, colours::kUnit, "MHz", -1},
}};

std::size_t FieldWidth(const NumericMask& mask) {
  return static_cast<std::size_t>(mask.IntegerPositions + (mask.HasPoint ? 1 + mask.DecimalPositions : 0)) +
         mask.Prefix.size() + mask.Suffix.size();
}

// The masked text of a figure, blanks when there is none; the deviation carries its sign.
std::string FieldText(const NumericMask& mask, const std::optional<double>& figure, bool withSign) {
  const float value = figure ? static_cast<float>(*figure) : 0.0f;
  if (!figure || !std::isfinite(value)) return std::string(FieldWidth(mask), ' ');
  std::string text = FormatMasked(mask, value);
  if (withSign && value >= 0.0f) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && first > 0 && text[0] != '%') text[first - 1] = '+';
  }
  return text;
}

}  // namespace

void ShowAccuracyLine(TextConsole& console, const AccuracyFigures& figures) {
  for (const Piece& piece : kPieces) {
    UseColours(console, piece.Colours);
    console.MoveCursor(kRow, piece.Column);
    std::string text;
    switch (piece.Field) {
      case 0: text = FieldText(masks::kInductance, figures.CurrentSheetInductance, false); break;
      case 1: text = FieldText(masks::kDeviation, figures.WheelerDeviation, true); break;
      case 2: text = FieldText(kSelfResonanceMask, figures.SelfResonance, false); break;
      default: text = cp437::FromUtf8(piece.Utf8Text); break;
    }
    // Nothing reaches the last column, so the line never wraps onto the help bars.
    text.resize(std::min(text.size(), static_cast<std::size_t>(kScreenColumns - piece.Column)));
    console.WriteField(text, false);
  }
  UseColours(console, colours::kNormal);
  console.MoveCursor(kRow, kScreenColumns);
  console.WriteText(" ", false);
}

void BlankAccuracyLine(TextConsole& console) {
  UseColours(console, colours::kNormal);
  console.MoveCursor(kRow, 1);
  console.WriteText(std::string(kScreenColumns, ' '), false);
}

}  // namespace kalvor
