// The static screens as data: each a table of steps, a colour change, a cursor move and one
// text, drawn in order. The splash and the frames of both pages are such tables; the texts they
// share with each other (the rule lines, the title, the contact line) are here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "pc_console/text_console.hpp"
#include "panel/panel_colours.hpp"

namespace kalvor::frame {

enum class Ending {
  kNone,     // the cursor stays right after the text
  kLineEnd,  // then to column 1 of the next row
  kFillRow,  // then blanks in the same colours through column 80
};

// The colours a step sets: a named pair, its foreground alone, or none.
struct ColourChange {
  std::optional<int> Foreground;
  std::optional<int> Background;

  constexpr ColourChange() = default;
  // Implicit, so that a row of the tables names its pair alone.
  constexpr ColourChange(ColourPair pair) : Foreground(pair.Foreground), Background(pair.Background) {}
  static constexpr ColourChange ForegroundOf(ColourPair pair) {
    ColourChange change;
    change.Foreground = pair.Foreground;
    return change;
  }
};

inline constexpr ColourChange kKeep;

// One step of a static screen: a colour change when either colour is named, a cursor move
// when a row is named, then one text at the cursor.
struct Step {
  ColourChange Colours;
  int Row;  // 0: where the previous step left the cursor
  int Column;
  std::string_view Text;  // UTF-8, as the glyphs look
  Ending End;
};

inline constexpr std::string_view kRuleLine =
    " ──────────────────────────────────────────────────────────────────────────────";
inline constexpr std::string_view kTitle = " Kalvor cilindriche ";
inline constexpr std::string_view kContactLine = "  kalvor2@example.org ";
// The first help bar: the same keys step the values of either page.
inline constexpr std::string_view kKeysHelpBar =
    " Usa le frecce su e giù per selez.  │ + per aumentare     │ - per diminuire   ";

template <std::size_t N>
std::array<std::string, N> Encode(const std::array<Step, N>& steps) {
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = cp437::FromUtf8(steps[i].Text);
  return texts;
}

// Draws the table `Steps`, its texts encoded once.
template <const auto& Steps>
void Draw(TextConsole& console) {
  static const auto texts = Encode(Steps);
  for (std::size_t i = 0; i < Steps.size(); ++i) {
    const Step& step = Steps[i];
    if (step.Colours.Foreground || step.Colours.Background) {
      console.SetColours(step.Colours.Foreground, step.Colours.Background);
    }
    if (step.Row != 0) console.MoveCursor(step.Row, step.Column);
    console.WriteText(texts[i], step.End == Ending::kLineEnd);
    if (step.End == Ending::kFillRow) WriteBlanksToRowEnd(console);
  }
}

}  // namespace kalvor::frame
