// The static screen: the splash once per run, the frame cell for cell, and the full redraw.
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "base/cp437.hpp"
#include "panel/screen_layout.hpp"
#include "testing/scripted_platform.hpp"
#include "support/drawn_panel.hpp"
#include "support/screen_cells.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_run.hpp"

namespace kalvor {
namespace {

using test::ColouredAs;
using test::ShowsAt;

constexpr Attribute kPanel = Attribute::Of(1, 7);

// A console as start-up leaves it: the whole screen as the print area, cleared light grey on
// black, which is what the splash is drawn on.
struct StartedConsole {
  StartedConsole() {
    console.SetPrintArea(1, kScreenRows);
    console.ClearScreen();
  }
  ScriptedPlatform platform;
  TextConsole console{platform};
  PanelState panel{console};
};

TEST(Splash, BannerLiesInItsBoxInYellowWithTheLettersApart) {
  StartedConsole started;
  ShowSplash(started.panel);
  const Screen& splash = started.platform.LastFrame();  // as shown during the pause

  const std::set<std::uint8_t> blocks = {0xDB, 0xDC, 0xDF};
  int blankColumns = 0;
  for (int column = 1; column <= kScreenColumns; ++column) {
    bool blank = true;
    for (int row = 10; row <= 13; ++row) {
      const Cell& cell = splash.At(row, column);
      if (cell.Character == ' ') continue;
      blank = false;
      EXPECT_TRUE(blocks.contains(cell.Character)) << "only blocks, at (" << row << ", " << column << ")";
      EXPECT_TRUE(column >= 22 && column <= 60) << "outside the box at (" << row << ", " << column << ")";
      EXPECT_EQ(cell.Colours, Attribute::Of(14, 0)) << "at (" << row << ", " << column << ")";
    }
    if (blank && column > 22 && column < 60) ++blankColumns;
  }
  EXPECT_EQ(blankColumns, 7) << "eight letters, a blank column between each two";
  for (const int row : {10, 11, 12, 13}) {
    EXPECT_TRUE(ColouredAs(splash, row, 1, 60, Attribute::Of(14, 0))) << "each banner row is written from column 1";
  }
  for (const int row : {12, 13}) {
    for (const int first : {22, 27, 32, 37, 43, 48, 57}) {
      bool ink = false;
      for (int column = first; column < first + 4; ++column) ink |= splash.At(row, column).Character != ' ';
      EXPECT_TRUE(ink) << "every letter but the hyphen has its body on row " << row << " from column " << first;
    }
  }
}

TEST(Splash, RuleAndDisclaimerFollowTheBanner) {
  StartedConsole started;
  ShowSplash(started.panel);
  const Screen& splash = started.platform.LastFrame();
  std::string rule;
  for (int i = 0; i < kScreenColumns; ++i) rule += "─";
  EXPECT_TRUE(ShowsAt(splash, 14, 1, rule, Attribute::Of(7, 0)));
  EXPECT_TRUE(ShowsAt(splash, 15, 1,
                      "            Si declina ogni responsabilità per danni a cose &/o persone!        ",
                      Attribute::Of(2, 0)))
      << "starts on row 15 because row 14 is full, and is filled to column 80";
  EXPECT_EQ(splash.At(15, 42).Character, 0x85) << "the accented a of code page 437";
  EXPECT_TRUE(ColouredAs(splash, 16, 1, 80, Attribute::Of(7, 0))) << "the rest keeps the start-up clear";
  EXPECT_EQ(test::RowText(splash, 16), std::string(80, ' '));
}

TEST(Splash, WaitsFiveSecondsThenClearsToTheNormalColours) {
  StartedConsole started;
  ShowSplash(started.panel);
  EXPECT_EQ(started.platform.Now(), std::chrono::seconds(5));
  EXPECT_TRUE(started.panel.SplashShown);
  const Screen& screen = started.console.ModelScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    ASSERT_EQ(test::RowText(screen, row), std::string(80, ' '));
    ASSERT_TRUE(ColouredAs(screen, row, 1, 80, kPanel));
  }
  EXPECT_EQ(std::make_pair(screen.CursorRow, screen.CursorColumn), std::make_pair(1, 1));
  EXPECT_EQ(started.console.CurrentColours(), kPanel);
}

TEST(Splash, AKeyEndsThePauseAndStaysToBeRead) {
  StartedConsole started;
  started.platform.PressKeyLater(test::keys::kM, std::chrono::seconds(1));
  ShowSplash(started.panel);
  EXPECT_EQ(started.platform.Now(), std::chrono::seconds(1));
  EXPECT_EQ(started.platform.KeysWaiting(), 1u);
  EXPECT_EQ(started.platform.ReadKey().Key, test::keys::kM);
}

TEST(RedrawPanel, ShowsTheSplashOnlyOnceAndAlwaysSelectsTheDiameter) {
  StartedConsole started;
  started.panel.Design.Saved = kDefaultParams;
  started.panel.Design.SetPersistent(kDefaultParams);
  started.panel.Design.Selection = 5;
  RedrawPanel(started.panel);
  EXPECT_EQ(started.platform.Now(), std::chrono::seconds(5));
  EXPECT_EQ(started.panel.Design.Selection, 3.0f);

  started.panel.Design.Selection = 6;
  RedrawPanel(started.panel);
  EXPECT_EQ(started.platform.Now(), std::chrono::seconds(5)) << "no second pause";
  EXPECT_EQ(started.panel.Design.Selection, 3.0f);
  EXPECT_EQ(started.panel.Design.InductanceEntry(), 186.20691f) << "the results were computed with item 3";
}

// The frame as the layout lists it; every other cell is blank blue on light grey.
struct FrameCells {
  int Row;
  int Column;
  std::string_view Text;
  Attribute Colours;
  const char* Why;
};

constexpr Attribute kBrown = Attribute::Of(6, 6);
constexpr Attribute kTurns = Attribute::Of(1, 6);
constexpr std::string_view kRule28 = "────────────────────────────";
constexpr std::string_view kRule30 = "──────────────────────────────";

constexpr auto kFrameCells = std::to_array<FrameCells>({
    {1, 2, kRule28, kPanel, "rule line left of the title"},
    {1, 30, " Kalvor cilindriche ", Attribute::Of(11, 1), "title covers the rule"},
    {1, 50, kRule30, kPanel, "rule line right of the title, column 80 stays blank"},
    {2, 30, "      by Ruvel ", kPanel, "byline"},
    {3, 2, kRule28, kPanel, "second rule line, from where the byline's line end left the cursor"},
    {3, 30, "  kalvor2@example.org ", Attribute::Of(10, 0), "contact line of 22 cells"},
    {3, 52, "────────────────────────────", kPanel, "rule line right of the contact"},
    {7, 61, "Spaziatura fissa", Attribute::Of(0, 7), "indicator place, blanked by the results"},
    {8, 31, "∙∙∙∙∙∙∙∙∙∙∙-------->", kPanel, "a dot over each turn, the arrow to the turns"},
    {8, 60, "spire", kPanel, "unit of the turns"},
    {9, 27, " ┌──", kBrown, "former, left end"},
    {9, 31, "│││││││││││", kTurns, "turns"},
    {9, 42, "───┐", kBrown, "former, right end"},
    {9, 49, "-┬-", kPanel, "top of the diameter mark"},
    {10, 27, " ███", kBrown, "former"},
    {10, 31, "│││││││││││", kTurns, "turns"},
    {10, 42, "████", kBrown, "former"},
    {10, 50, "|", kPanel, "ASCII bar of the diameter mark"},
    {11, 27, " ███", kBrown, "former"},
    {11, 31, "│││││││││││", kTurns, "turns"},
    {11, 42, "████", kBrown, "former"},
    {11, 50, "|", kPanel, "ASCII bar of the diameter mark"},
    {11, 59, "mm (diam. supporto)", kPanel, "unit of the diameter"},
    {12, 27, " ███", kBrown, "former"},
    {12, 31, "│││││││││││", kTurns, "turns"},
    {12, 42, "████", kBrown, "former"},
    {12, 50, "|", kPanel, "ASCII bar of the diameter mark"},
    {13, 27, " ▀▀▀", kBrown, "former"},
    {13, 31, "│││││││││││", kTurns, "turns"},
    {13, 42, "┬──┘", kBrown, "former"},
    {13, 49, "-┴-", kPanel, "foot of the diameter mark"},
    {14, 31, "│          │", kPanel, "the two leads"},
    {15, 31, "└────", kPanel, "wiring"},
    {15, 36, "┤├", Attribute::Of(0, 7), "the capacitor in black"},
    {15, 38, "────┘    --->", kPanel, "wiring and the arrow to the minimum capacitance"},
    {15, 58, "Picofarad min »────┐", kPanel, "unit and the arrow down to row 21"},
    {16, 41, "--------->", kPanel, "arrow to the maximum capacitance"},
    {16, 58, "Picofarad max »──┐ │", kPanel, "unit and the arrow down to row 20"},
    {17, 75, "│ │", kPanel, "the two arrows going down"},
    {18, 75, "│ │", kPanel, "the two arrows going down"},
    {19, 75, "│ │", kPanel, "the two arrows going down"},
    {20, 54, "«────────────────────┘ │", kPanel, "arrow from the maximum capacitance"},
    {21, 54, "«──────────────────────┘", kPanel, "arrow from the minimum capacitance"},
    {24, 1, " Usa le frecce su e giù per selez.  │ + per aumentare     │ - per diminuire     ",
     Attribute::Of(0, 3), "first help bar, filled to column 80"},
});

TEST(DrawFrame, PutsEveryTextAtItsCellsAndLeavesTheRestBlank) {
  ScriptedPlatform platform;
  TextConsole console(platform);
  console.SetPrintArea(1, kScreenRows);
  console.SetColours(1, 7);
  console.ClearScreen();
  DrawFrame(console);
  const Screen& screen = console.ModelScreen();

  std::set<std::pair<int, int>> listed;
  const auto expect = [&](const FrameCells& cells) {
    EXPECT_TRUE(ShowsAt(screen, cells.Row, cells.Column, cells.Text, cells.Colours)) << cells.Why;
    const int width = static_cast<int>(cp437::FromUtf8(cells.Text).size());
    for (int column = cells.Column; column < cells.Column + width; ++column) listed.emplace(cells.Row, column);
  };
  for (const FrameCells& cells : kFrameCells) expect(cells);
  expect({25, 1, " M memorizza i parametri che verranno ricaricati al riavvio  │ H= leggi note    ",
          Attribute::Of(0, 3), "second help bar up to its last cell, without scrolling"});

  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (listed.contains({row, column})) continue;
      const Cell& cell = screen.At(row, column);
      EXPECT_TRUE(cell.Character == ' ' && cell.Colours == kPanel)
          << "(" << row << ", " << column << ") should be blank light grey: |" << test::RowText(screen, row) << "|";
    }
  }
  EXPECT_EQ(std::make_pair(screen.CursorRow, screen.CursorColumn), std::make_pair(8, 1));
}

TEST(RedrawPanel, AfterARecoveryClearsInTheColoursOfTheFailure) {
  test::ScriptedRun run;
  run.Platform.PressModifierLater(std::chrono::milliseconds(1));
  using namespace test::keys;
  // Turns down to 0: the calculation after the last Left divides by zero.
  run.Platform.TypeKeys({kUp, kPageUp, kPageUp});
  for (int i = 0; i < 9; ++i) run.Platform.TypeKey(kMinus);
  run.Platform.TypeKeys({kLeft, kLeft});
  ASSERT_FALSE(run.Run().has_value());
  EXPECT_EQ(run.App.Panel().Design.Turns(), 30.0f) << "the defaults are back";

  const Screen& screen = run.Platform.LastFrame();
  const Attribute highlight = Attribute::Of(0, 3);  // what the value fields left in force
  EXPECT_TRUE(ColouredAs(screen, 22, 1, 80, highlight));
  EXPECT_TRUE(ColouredAs(screen, 23, 1, 80, highlight));
  EXPECT_TRUE(ColouredAs(screen, 1, 80, 80, highlight)) << "column 80 of row 1 is never written";
  EXPECT_TRUE(ColouredAs(screen, 2, 1, 29, highlight));
  EXPECT_TRUE(ShowsAt(screen, 1, 2, kRule28, kPanel)) << "the frame sets its own colours";
  EXPECT_TRUE(ShowsAt(screen, 11, 53, " 300.0", highlight));
}

}  // namespace
}  // namespace kalvor
