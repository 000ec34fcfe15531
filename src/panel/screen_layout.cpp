#include "panel/screen_layout.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.hpp"
#include "panel/panel_colours.hpp"
#include "panel/panel_layout.hpp"
#include "panel/results_panel.hpp"

namespace kalvor {
namespace {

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
  // Implicit, so that a row of the tables below names its pair alone.
  constexpr ColourChange(ColourPair pair) : Foreground(pair.Foreground), Background(pair.Background) {}
  static constexpr ColourChange ForegroundOf(ColourPair pair) {
    ColourChange change;
    change.Foreground = pair.Foreground;
    return change;
  }
};

constexpr ColourChange kKeep;

// One step of a static screen: a colour change when either colour is named, a cursor move
// when a row is named, then one text at the cursor.
struct Step {
  ColourChange Colours;
  int Row;  // 0: where the previous step left the cursor
  int Column;
  std::string_view Text;  // UTF-8, as the glyphs look
  Ending End;
};

constexpr std::string_view kRuleLine =
    " ──────────────────────────────────────────────────────────────────────────────";

// The banner spells the program's name in small capitals; the K and the 2 stand taller.
constexpr auto kSplash = std::to_array<Step>({
    {colours::kBanner, 10, 1, "                     █  █                               ▄▀▀▄", Ending::kLineEnd},
    {kKeep, 0, 0, "                     █▄▀                                   █", Ending::kLineEnd},
    {kKeep, 0, 0, "                     █▀▄  ▄▀▀▄ █    █   █ █▀▀█ █▀▀█      ▄▀ ", Ending::kLineEnd},
    {kKeep, 0, 0, "                     █  █ █▀▀█ █▄▄▄  ▀▄▀  █▄▄█ █▀▀▄ ▀▀▀ █▄▄▄", Ending::kLineEnd},
    {colours::kSplashRule, 14, 1,
     "────────────────────────────────────────────────────────────────────────────────", Ending::kNone},
    // Row 14 is full, so the line-fit rule starts this on row 15.
    {colours::kDisclaimer, 0, 0,
     "            Si declina ogni responsabilità per danni a cose &/o persone!", Ending::kFillRow},
    {colours::kNormal, 0, 0, "", Ending::kNone},
});

constexpr auto kFrame = std::to_array<Step>({
    {colours::kHelpBar, 24, 1,
     " Usa le frecce su e giù per selez.  │ + per aumentare     │ - per diminuire   ", Ending::kFillRow},
    {kKeep, 25, 1, " M memorizza i parametri che verranno ricaricati al riavvio  │ H= leggi note ",
     Ending::kFillRow},
    {colours::kNormal, 1, 1, kRuleLine, Ending::kLineEnd},
    {colours::kTitle, 1, 30, " Kalvor cilindriche ", Ending::kLineEnd},
    {colours::kNormal, 2, 30, "      by Ruvel ", Ending::kLineEnd},
    // The line end above leaves the cursor at (3, 1).
    {colours::kNormal, 0, 0, kRuleLine, Ending::kLineEnd},
    {colours::kContact, 3, 30, "  kalvor2@example.org ", Ending::kLineEnd},

    // The coil on its former, wired to the tuning capacitor; the arrows lead from the fields
    // to the values and from the capacitances down to the frequencies.
    {colours::kNormal, 8, 27, "    ∙∙∙∙∙∙∙∙∙∙∙-------->         spire       ", Ending::kLineEnd},
    {kKeep, 9, 27, " ┌──│││││││││││───┐   -┬-                    ", Ending::kLineEnd},
    {kKeep, 10, 27, " │  │││││││││││   │    |                     ", Ending::kLineEnd},
    {kKeep, 11, 27, " │  │││││││││││   │    |        mm (diam. supporto)", Ending::kLineEnd},
    {kKeep, 12, 27, " │  │││││││││││   │    |                     ", Ending::kLineEnd},
    {kKeep, 13, 27, " └──│││││││││││┬──┘   -┴-                    ", Ending::kLineEnd},
    {kKeep, 14, 27, "    │          │                             ", Ending::kLineEnd},
    {kKeep, 15, 27, "    └────┤├────┘    --->       Picofarad min »────┐", Ending::kLineEnd},
    {kKeep, 16, 27, "              --------->       Picofarad max »──┐ │", Ending::kLineEnd},
    {kKeep, 17, 27, "                                                │ │", Ending::kLineEnd},
    {kKeep, 18, 27, "                                                │ │", Ending::kLineEnd},
    {kKeep, 19, 27, "                                                │ │", Ending::kLineEnd},
    {kKeep, 20, 27, "                           «────────────────────┘ │", Ending::kLineEnd},
    {kKeep, 21, 27, "                           «──────────────────────┘", Ending::kLineEnd},

    // The turns, blue on the brown former.
    {colours::kTurns, 9, 31, "│││││││││││", Ending::kLineEnd},
    {kKeep, 10, 31, "│││││││││││", Ending::kLineEnd},
    {kKeep, 11, 31, "│││││││││││", Ending::kLineEnd},
    {kKeep, 12, 31, "│││││││││││", Ending::kLineEnd},
    {kKeep, 13, 31, "│││││││││││", Ending::kLineEnd},

    // The former: brown on brown hides the lines beneath, so its ends show as solid blocks. Only
    // the foreground changes; the turns left the background brown.
    {ColourChange::ForegroundOf(colours::kFormer), 9, 27, " ┌──", Ending::kLineEnd},
    {kKeep, 9, 42, "───┐", Ending::kLineEnd},
    {kKeep, 10, 27, " ███", Ending::kLineEnd},
    {kKeep, 11, 27, " ███", Ending::kLineEnd},
    {kKeep, 12, 27, " ███", Ending::kLineEnd},
    {kKeep, 10, 42, "████", Ending::kLineEnd},
    {kKeep, 11, 42, "████", Ending::kLineEnd},
    {kKeep, 12, 42, "████", Ending::kLineEnd},
    {kKeep, 13, 27, " ▀▀▀", Ending::kLineEnd},
    {kKeep, 13, 42, "┬──┘", Ending::kLineEnd},

    // The capacitor stands out black in the blue wiring.
    {colours::kCapacitor, 15, 36, "┤├", Ending::kLineEnd},
    // The results blank this at once unless the spacing is fixed.
    {kKeep, layout::kFixedSpacingIndicator.At.Row, layout::kFixedSpacingIndicator.At.Column,
     layout::kFixedSpacingIndicator.Utf8, Ending::kLineEnd},
});

template <std::size_t N>
std::array<std::string, N> Encode(const std::array<Step, N>& steps) {
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = cp437::FromUtf8(steps[i].Text);
  return texts;
}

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

constexpr int kSplashSeconds = 5;

}  // namespace

void RedrawPanel(PanelState& panel) {
  // No colours are set first: after a recovery the clear shows the colours of the failure.
  panel.Console.ClearScreen();
  panel.Accuracy.ScreenCleared();
  if (!panel.SplashShown) ShowSplash(panel);
  DrawFrame(panel.Console);
  panel.Design.Select(Item::FormerDiameter);
  UpdateResults(panel);
}

void ShowSplash(PanelState& panel) {
  TextConsole& console = panel.Console;
  Draw<kSplash>(console);
  // A key pressed meanwhile stays pending: it is the first command of the panel.
  console.Pause(kSplashSeconds);
  panel.SplashShown = true;
  console.ClearScreen();
}

void DrawFrame(TextConsole& console) { Draw<kFrame>(console); }

}  // namespace kalvor
