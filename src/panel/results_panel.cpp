#include "panel/results_panel.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "console/numeric_formats.hpp"
#include "core/accuracy.hpp"
#include "panel/accuracy_line.hpp"
#include "panel/panel_colours.hpp"

namespace kalvor {
namespace {

// A frequency with its unit, and the reactance of the same row with its label. The label
// ends on the frequency's first cell, so a four-digit frequency loses that digit to the colon.
struct ResultRow {
  int Row;
  std::string_view Unit;
};
constexpr ResultRow kMinRow{20, "Mhz min "};
constexpr ResultRow kMaxRow{21, "Mhz max "};

constexpr int kFrequencyColumn = 35;
constexpr int kReactanceColumn = 1;
constexpr std::string_view kReactanceLabel = "Reatt. Cond. e bobina a:";
// What an absent frequency leaves: its field, its unit and the colon of an old label.
constexpr std::size_t kAbsentFrequencyBlanks = 17;

constexpr int kSpacingRow = 6;
constexpr int kSpacingColumn = 60;
constexpr int kHintColumn = 61;
constexpr std::string_view kHint = "  allungare bobina ";

constexpr int kInductanceRow = 18;
constexpr int kInductanceColumn = 33;
constexpr int kWireRow = 4;
constexpr int kLengthColumn = 30;  // of both the wire and the coil length
constexpr int kLoopRow = 5;

void ShowFrequency(TextConsole& console, const ResultRow& row, const std::optional<float>& frequency) {
  UseColours(console, colours::kNormal);
  console.MoveCursor(row.Row, kFrequencyColumn);
  if (!frequency) {
    console.WriteText(std::string(kAbsentFrequencyBlanks, ' '), false);
    return;
  }
  console.WriteField(FormatMasked(masks::kFrequency, *frequency), false);
  UseColours(console, colours::kUnit);
  console.WriteText(row.Unit, true);
}

void ShowReactance(TextConsole& console, const ResultRow& row, float reactance) {
  UseColours(console, colours::kNormal);
  console.MoveCursor(row.Row, kReactanceColumn);
  console.WriteField(FormatMasked(masks::kReactance, reactance), false);
  UseColours(console, colours::kLabel);
  console.WriteText(kReactanceLabel, true);
}

}  // namespace

void UpdateResults(PanelState& panel) {
  // A fault in the calculation leaves the screen as it was and goes on to the recovery.
  const CoilResults results = ComputeCoilResults(panel.Design);
  ShowResults(panel.Console, results, panel.Design);
  if (panel.AccuracyLineShown) ShowAccuracyLine(panel.Console, ComputeAccuracy(panel.Design, results.Inductance));
}

void ShowResults(TextConsole& console, const CoilResults& results, const DesignState& design) {
  static const std::string noIndicator(kFixedSpacingIndicator.Text.size(), ' ');
  UseColours(console, design.FixedSpacing ? colours::kFixedSpacing : colours::kLabel);
  console.MoveCursor(kFixedSpacingIndicator.Row, kFixedSpacingIndicator.Column);
  console.WriteText(design.FixedSpacing ? kFixedSpacingIndicator.Text : std::string_view(noIndicator), true);

  static const std::string micro = cp437::FromUtf8(kInductanceUnit);
  UseColours(console, colours::kNormal);
  console.MoveCursor(kInductanceRow, kInductanceColumn);
  console.WriteField(FormatMasked(masks::kInductance, results.Inductance), false);
  UseColours(console, colours::kUnit);
  console.WriteText(micro, true);

  ShowFrequency(console, kMaxRow, results.MaxFrequency);
  ShowFrequency(console, kMinRow, results.MinFrequency);
  // Without the lower frequency the reactance rows keep what was last written there.
  if (results.MinFrequency) {
    if (results.ReactanceAtMin) ShowReactance(console, kMinRow, *results.ReactanceAtMin);
    if (results.ReactanceAtMax) ShowReactance(console, kMaxRow, *results.ReactanceAtMax);
  }

  if (!results.SpacingTooSmall) {
    UseColours(console, colours::kNormal);
    console.MoveCursor(kSpacingRow, kSpacingColumn);
    console.WriteField(FormatMasked(masks::kTurnSpacing, results.TurnSpacing), true);
  } else {
    // In the colours left above: black when the reactance label was written, blue otherwise.
    console.MoveCursor(kSpacingRow, kHintColumn);
    console.WriteText(kHint, true);
  }

  UseColours(console, colours::kNormal);
  console.MoveCursor(kWireRow, kLengthColumn);
  console.WriteField(FormatMasked(masks::kWireLength, results.WireLength), true);
  // Its number lies exactly on the coil-length value field, and its last blank on the first
  // cell of the spacing text, so switching between spacing and hint leaves no trace.
  console.MoveCursor(kSpacingRow, kLengthColumn);
  console.WriteField(FormatMasked(masks::kCoilLength, design.CoilLength()), true);

  console.MoveCursor(kLoopRow, 1);
  if (results.LoopSide && results.LoopDiagonal) {
    UseColours(console, colours::kLoop);
    console.WriteField(FormatMasked(masks::kLoopSide, *results.LoopSide), false);
    console.WriteField(FormatMasked(masks::kLoopDiagonal, *results.LoopDiagonal), false);
    WriteBlanksToRowEnd(console);
  } else {
    console.WriteText(std::string(kScreenColumns, ' '), true);
  }
}

}  // namespace kalvor
