#include "panel/second_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/single_math.hpp"
#include "panel/coil_figures.hpp"
#include "panel/frame_steps.hpp"
#include "panel/panel_colours.hpp"
#include "panel/second_page_layout.hpp"

namespace kalvor {
namespace {

namespace second = layout::second;
using frame::Ending;
using frame::kKeep;
using frame::Step;

constexpr auto kSecondFrame = std::to_array<Step>({
    {colours::kHelpBar, 24, 1, frame::kKeysHelpBar, Ending::kFillRow},
    {kKeep, 25, 1, " M memorizza anche PARAM2.DAT │ Invio= progetto │ P= pagina 1 │ H= leggi note ",
     Ending::kFillRow},
    {colours::kNormal, 1, 1, frame::kRuleLine, Ending::kLineEnd},
    {colours::kTitle, 1, 25, " Kalvor cilindriche - pagina 2 ", Ending::kLineEnd},
    {colours::kNormal, 3, 1, frame::kRuleLine, Ending::kLineEnd},
    {colours::kContact, 3, 30, frame::kContactLine, Ending::kLineEnd},

    // The inputs on the left, the coil's figures on the right, the losses below.
    {colours::kNormal, 4, 1, "┌──────────────────────────────────────┐┌──────────────────────────────────────┐", Ending::kNone},
    {kKeep, 5, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 6, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 7, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 8, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 9, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 10, 1, "├──────────────────────────────────────┤├──────────────────────────────────────┤", Ending::kNone},
    {kKeep, 11, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 12, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 13, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 14, 1, "│                                      ││                                      │", Ending::kNone},
    {kKeep, 15, 1, "└──────────────────────────────────────┘└──────────────────────────────────────┘", Ending::kNone},
    {kKeep, 16, 1, "┌──────────────────────────────────────────────────────────────────────────────┐", Ending::kNone},
    {kKeep, 17, 1, "│                                                                              │", Ending::kNone},
    {kKeep, 18, 1, "│                                                                              │", Ending::kNone},
    {kKeep, 19, 1, "│                                                                              │", Ending::kNone},
    {kKeep, 20, 1, "│                                                                              │", Ending::kNone},
    {kKeep, 21, 1, "└──────────────────────────────────────────────────────────────────────────────┘", Ending::kNone},
    {colours::kTitle, 4, 3, " Filo e circuito ", Ending::kNone},
    {kKeep, 4, 43, " La bobina reale ", Ending::kNone},
    {kKeep, 10, 3, " Progetto da un obiettivo ", Ending::kNone},
    {kKeep, 10, 43, " Sintonia e autorisonanza ", Ending::kNone},
    {kKeep, 16, 3, " Alla frequenza di lavoro ", Ending::kNone},
});

// The code page 437 bytes of a text of the layout, encoded the first time it is written: the
// page writes the same labels, units and words after every key. The layout's texts live as
// long as the program, so the table keeps views of them.
const std::string& Cp437(std::string_view layoutText) {
  static std::unordered_map<std::string_view, std::string> encoded;
  const auto [at, first] = encoded.try_emplace(layoutText);
  if (first) at->second = layout::Encoded(layoutText);
  return at->second;
}

// `text` (code page 437) at (row, column) in `colours`, padded with blanks or cut to `width`.
void WriteCells(TextConsole& console, int row, int column, std::string_view text, std::size_t width,
                ColourPair colours) {
  UseColours(console, colours);
  console.MoveCursor(row, column);
  if (text.size() >= width) {
    console.WriteText(text.substr(0, width), false);
  } else {
    console.WriteText(std::string(text) + std::string(width - text.size(), ' '), false);
  }
}

// `text` right-aligned in `width` cells, its start cut if it is wider.
std::string RightAligned(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text.substr(text.size() - width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

// Whether an input shows the word its value 0 stands for, without a unit.
bool ShowsZeroWord(const second::InputRow& row, float value) { return !row.ZeroWord.empty() && value == 0.0f; }

// The text of an input's field (code page 437), as wide as the field.
std::string InputText(const second::InputRow& row, float value) {
  const auto width = static_cast<std::size_t>(row.Width);
  if (ShowsZeroWord(row, value)) return RightAligned(Cp437(row.ZeroWord), width);
  if (row.Mask) return RightAligned(FormatMasked(*row.Mask, value), width);
  const int choice = ToWhole(value);
  const std::string_view word =
      choice >= 1 && choice <= static_cast<int>(row.Words.size()) ? row.Words[static_cast<std::size_t>(choice - 1)] : "?";
  return RightAligned(Cp437(word), width);
}

int FieldColumn(const second::InputRow& row) { return second::kFieldEnd - row.Width + 1; }

void WriteInput(TextConsole& console, const second::InputRow& row, float value, ColourPair colours) {
  UseColours(console, colours);
  console.MoveCursor(row.Row, FieldColumn(row));
  console.WriteText(InputText(row, value), false);
}

// A figure's number and its unit, both blank when there is no figure; the number cut to its
// field, so that nothing runs into the unit or the frame.
void WriteFigure(TextConsole& console, int row, int column, const NumericMask& mask, const std::optional<double>& figure,
                 std::string_view unit, int unitColumn) {
  const std::string number = layout::MaskedFigure(mask, figure);
  const bool shown = number.find_first_not_of(' ') != std::string::npos;
  WriteCells(console, row, column, number, layout::MaskWidth(mask), second::kFigureColours);
  if (unit.empty()) return;
  const std::string& unitText = Cp437(unit);
  WriteCells(console, row, unitColumn, shown ? unitText : "", unitText.size(),
             shown ? second::kFigureUnitColours : second::kFigureColours);
}

// The labels of the figures, which never change: drawn with the frame.
void DrawFigureLabels(TextConsole& console) {
  for (const second::FigureRow& row : second::kFigureRows) {
    WriteCells(console, row.Row, second::kFigureLabelColumn, Cp437(row.Label),
               static_cast<std::size_t>(second::kFigureColumn - second::kFigureLabelColumn - 1),
               second::kFigureLabelColours);
  }
  for (const second::AtRow& row : second::kAtRows) {
    WriteCells(console, row.Row, second::kAtLabelColumn, Cp437(row.Label),
               static_cast<std::size_t>(second::kAtColumns[0] - second::kAtLabelColumn - 1),
               second::kFigureLabelColours);
  }
}

void ShowDesign(TextConsole& console, const DesignState& design) {
  std::string text;
  for (const second::DesignPiece& piece : second::kDesignPieces) text += FormatMasked(piece.Mask, design[piece.Shows]);
  // The masks' words are UTF-8 ("capacità").
  WriteCells(console, second::kDesignRow.Row, second::kDesignRow.Column, layout::Encoded(text),
             static_cast<std::size_t>(kScreenColumns - second::kDesignRow.Column + 1), second::kDesignColours);
}

void ShowInputLabels(TextConsole& console, const SecondPage& page) {
  // A target row the kind of target does not use is blank, unless another input shares it.
  constexpr auto kRowWidth =
      static_cast<std::size_t>(second::kInputUnitColumn + second::kInputUnitWidth - second::kInputLabelColumn);
  for (const second::InputRow& row : second::kInputRows) {
    if (!ExtraShown(row.Shows, page.Inputs)) WriteCells(console, row.Row, second::kInputLabelColumn, "", kRowWidth, colours::kNormal);
  }
  for (const second::InputRow& row : second::kInputRows) {
    if (!ExtraShown(row.Shows, page.Inputs)) continue;
    WriteCells(console, row.Row, second::kInputLabelColumn, Cp437(row.Label), second::kInputLabelWidth,
               second::kInputLabelColours);
    const bool withUnit = !row.Unit.empty() && !ShowsZeroWord(row, page.Inputs[row.Shows]);
    WriteCells(console, row.Row, second::kInputUnitColumn, withUnit ? Cp437(row.Unit) : "", second::kInputUnitWidth,
               withUnit ? second::kInputUnitColours : colours::kNormal);
  }
}

void ShowFigures(TextConsole& console, const SecondPageFigures& figures) {
  for (const second::FigureRow& row : second::kFigureRows) {
    WriteFigure(console, row.Row, second::kFigureColumn, row.Mask, FigureOf(row.Shows, figures), row.Unit,
                second::kFigureUnitColumn);
  }
  for (const second::AtRow& row : second::kAtRows) {
    for (std::size_t i = 0; i < second::kAtColumns.size(); ++i) {
      const int column = second::kAtColumns[i];
      const int unitColumn = column + static_cast<int>(layout::MaskWidth(row.Mask)) + 1;
      WriteFigure(console, row.Row, column, row.Mask, FigureAt(row.Shows, figures.At[i]), row.Unit, unitColumn);
    }
  }
}

void ShowWarning(TextConsole& console, const layout::Text& warning, bool shown) {
  const std::string& text = Cp437(warning.Utf8);
  WriteCells(console, warning.At.Row, warning.At.Column, shown ? text : "", text.size(),
             shown ? warning.Colours : second::kNoWarningColours);
}

void ShowMessage(TextConsole& console, const SecondPage& page) {
  const layout::Place& at = second::kMessagePlace;
  WriteCells(console, at.Row, 1, "", kScreenColumns, second::kMessageColours);
  if (page.Message.empty()) return;
  const std::string text = layout::Encoded(" " + page.Message + " ");
  WriteCells(console, at.Row, at.Column, text,
             std::min(text.size(), static_cast<std::size_t>(kScreenColumns - at.Column + 1)),
             page.MessageIsProblem ? second::kProblemColours : second::kMessageColours);
}

}  // namespace

std::optional<double> FigureOf(second::Figure figure, const SecondPageFigures& figures) {
  const physics::CoilFigures& coil = figures.Coil;
  switch (figure) {
    case second::Figure::kMeanDiameter: return coil.MeanDiameter;
    case second::Figure::kCurrentSheet: return coil.CurrentSheetInductance;
    case second::Figure::kRoundWire: return coil.RoundWireInductance;
    case second::Figure::kSelfCapacitance: return coil.SelfCapacitance;
    case second::Figure::kGap: return figures.Gap;
    case second::Figure::kSelfResonance: return coil.SelfResonance;
    case second::Figure::kMedhurst: return coil.SelfResonanceMedhurst;
    case second::Figure::kLoadedMin: return coil.MinFrequencyLoaded;
    case second::Figure::kLoadedMax: return coil.MaxFrequencyLoaded;
  }
  return std::nullopt;
}

std::optional<double> FigureAt(second::AtFigure figure, const FiguresAt& at) {
  switch (figure) {
    case second::AtFigure::kFrequency: return at.Frequency;
    case second::AtFigure::kResistance: return at.Resistance;
    case second::AtFigure::kQ: return at.Q;
    case second::AtFigure::kApparentInductance: return at.ApparentInductance;
  }
  return std::nullopt;
}

void RedrawSecondPage(PanelState& panel) {
  TextConsole& console = panel.Console;
  UseColours(console, colours::kNormal);
  console.ClearScreen();
  panel.Accuracy.ScreenCleared();
  frame::Draw<kSecondFrame>(console);
  DrawFigureLabels(console);
  UpdateSecondPage(panel);
}

void UpdateSecondPage(PanelState& panel) {
  TextConsole& console = panel.Console;
  SecondPage& page = panel.Second;
  const SecondPageFigures figures = ComputeSecondPageFigures(panel.Design, page.Inputs);
  const std::optional<double>& low = figures.Coil.MinFrequencyLoaded;
  const std::optional<double>& high = figures.Coil.MaxFrequencyLoaded;
  page.StartFrequency = low ? *low : high ? *high : 0.0;

  ShowDesign(console, panel.Design);
  ShowInputLabels(console, page);
  ShowFigures(console, figures);
  ShowWarning(console, second::kSelfResonanceWarning, figures.Coil.AboveSelfResonance.value_or(false));
  ShowWarning(console, second::kOverlapWarning, figures.Coil.TurnsOverlap.value_or(false));
  ShowMessage(console, page);
}

void ClearSecondPageMessage(PanelState& panel) {
  SecondPage& page = panel.Second;
  if (page.Message.empty()) return;
  page.Message.clear();
  ShowMessage(panel.Console, page);
}

void DrawExtraFields(TextConsole& console, const SecondPage& page) {
  for (const second::InputRow& row : second::kInputRows) {
    if (ExtraShown(row.Shows, page.Inputs)) WriteInput(console, row, page.Inputs[row.Shows], colours::kNormal);
  }
  const second::InputRow& selected = second::RowOf(page.Selected);
  WriteInput(console, selected, page.Inputs[page.Selected], colours::kHighlight);
  console.WriteText("", true);
}

bool MoveExtraSelection(SecondPage& page, bool down) {
  int item = static_cast<int>(page.Selected);
  do {
    item += down ? 1 : -1;
    if (item < static_cast<int>(kFirstExtra) || item > static_cast<int>(kLastExtra)) return false;
  } while (!ExtraShown(static_cast<ExtraItem>(item), page.Inputs));
  page.Selected = static_cast<ExtraItem>(item);
  return true;
}

bool SelectsTarget(const SecondPage& page) { return page.Selected >= ExtraItem::TargetKind; }

void SolveForTarget(PanelState& panel) {
  SecondPage& page = panel.Second;
  const SolveOutcome outcome = SolveTarget(panel.Design, page.Inputs);
  page.Message = outcome.Message;
  page.MessageIsProblem = !outcome.Design;
  if (outcome.Design) {
    DesignState& design = panel.Design;
    design.CoilLength() = Store(outcome.Design->Length);
    design.Turns() = Store(outcome.Design->Turns);
    design.FormerDiameter() = Store(outcome.Design->FormerDiameter);
  }
  UpdateSecondPage(panel);
}

}  // namespace kalvor
