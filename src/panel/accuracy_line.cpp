#include "panel/accuracy_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "base/cp437.hpp"
#include "console/numeric_formats.hpp"

namespace kalvor {
namespace {

constexpr int kRow = 22;

constexpr NumericMask kInductanceMask = ParseMask("######,.### ");
constexpr NumericMask kDeviationMask = ParseMask("###.## ");
constexpr NumericMask kFrequencyMask = ParseMask("######,.### ");

enum class Colours { kLabel, kNumber, kUnit };

struct Piece {
  int Column;
  Colours Colour;
  const char* Utf8Text;  // a label or unit; nullptr for the number of `Field`
  int Field;             // 0 inductance, 1 deviation, 2 self-resonance
};

// Every piece at a fixed cell, so a number wider than its field never pushes what follows
// off the row: the next piece simply writes over the excess.
constexpr std::array<Piece, 9> kPieces = {{
    {1, Colours::kLabel, " Nagaoka:", -1},
    {10, Colours::kNumber, nullptr, 0},
    {22, Colours::kUnit, "µH", -1},
    {24, Colours::kLabel, "  scarto Wheeler:", -1},
    {41, Colours::kNumber, nullptr, 1},
    {48, Colours::kUnit, "%", -1},
    {49, Colours::kLabel, "  autorisonanza:", -1},
    {65, Colours::kNumber, nullptr, 2},
    {77, Colours::kUnit, "MHz", -1},
}};

void Use(TextConsole& console, Colours colours) {
  switch (colours) {
    case Colours::kLabel: console.SetColours(0, 7); break;
    case Colours::kNumber: console.SetColours(1, 7); break;
    case Colours::kUnit: console.SetColours(10, 0); break;
  }
}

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
    Use(console, piece.Colour);
    console.MoveCursor(kRow, piece.Column);
    std::string text;
    switch (piece.Field) {
      case 0: text = FieldText(kInductanceMask, figures.CurrentSheetInductance, false); break;
      case 1: text = FieldText(kDeviationMask, figures.WheelerDeviation, true); break;
      case 2: text = FieldText(kFrequencyMask, figures.SelfResonance, false); break;
      default: text = cp437::FromUtf8(piece.Utf8Text); break;
    }
    // Nothing reaches column 80, so the line never wraps onto the help bars.
    text.resize(std::min(text.size(), static_cast<std::size_t>(kScreenColumns - piece.Column)));
    console.WriteField(text, false);
  }
  console.SetColours(1, 7);
  console.MoveCursor(kRow, 80);
  console.WriteText(" ", false);
}

void BlankAccuracyLine(TextConsole& console) {
  console.SetColours(1, 7);
  console.MoveCursor(kRow, 1);
  console.WriteText(std::string(80, ' '), false);
}

}  // namespace kalvor
