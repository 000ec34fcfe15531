#include "panel/accuracy_line.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "pc_console/numeric_formats.hpp"
#include "panel/panel_colours.hpp"
#include "panel/panel_layout.hpp"

namespace kalvor {
namespace {

// The masked text of a figure, blanks when there is none; the deviation carries its sign.
std::string FieldText(const NumericMask& mask, const std::optional<double>& figure, bool withSign) {
  std::string text = layout::MaskedFigure(mask, figure);
  if (withSign && figure && static_cast<float>(*figure) >= 0.0f) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && first > 0 && text[0] != '%') text[first - 1] = '+';
  }
  return text;
}

std::string PieceText(const layout::AccuracyPiece& piece, const AccuracyFigures& figures) {
  using layout::AccuracyFigure;
  switch (piece.Figure) {
    case AccuracyFigure::kCurrentSheetInductance: return FieldText(*piece.Mask, figures.CurrentSheetInductance, false);
    case AccuracyFigure::kWheelerDeviation: return FieldText(*piece.Mask, figures.WheelerDeviation, true);
    case AccuracyFigure::kSelfResonance: return FieldText(*piece.Mask, figures.SelfResonance, false);
    case AccuracyFigure::kNone: break;
  }
  return layout::Encoded(piece.Utf8);
}

}  // namespace

void AccuracyLine::Show(TextConsole& console, const AccuracyFigures& figures) {
  if (!covered_) covered_ = console.SaveRow(layout::kAccuracyRow);
  const auto draw = [&](const layout::AccuracyPiece& piece) {
    UseColours(console, piece.Colours);
    console.MoveCursor(layout::kAccuracyRow, piece.Column);
    std::string text = PieceText(piece, figures);
    text.resize(std::min(text.size(), static_cast<std::size_t>(kScreenColumns - piece.Column)));
    console.WriteField(text, false);
  };
  const std::span<const layout::AccuracyPiece> line = layout::kAccuracyLine;
  const bool reached = figures.AboveSelfResonance.value_or(false);
  for (const layout::AccuracyPiece& piece : reached ? line.first(layout::kSelfResonancePieces) : line) draw(piece);
  if (reached) {
    for (const layout::AccuracyPiece& piece : layout::kReachedSelfResonance) draw(piece);
  }
  const layout::Text& end = layout::kAccuracyLineEnd;
  UseColours(console, end.Colours);
  console.MoveCursor(end.At.Row, end.At.Column);
  console.WriteText(end.Utf8, false);
}

void AccuracyLine::TurnOff(TextConsole& console) {
  on_ = false;
  if (covered_) console.RestoreRow(layout::kAccuracyRow, *covered_);
  covered_.reset();
}

}  // namespace kalvor
