// The accuracy line of row 22: shown and hidden by N, drawn through the masks at fixed cells,
// and touching nothing else on the panel.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel/results_panel.hpp"
#include "support/drawn_panel.hpp"
#include "support/golden_screen.hpp"
#include "support/scripted_run.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using namespace test::keys;

std::filesystem::path GoldenFile(const std::string& name) {
  return std::filesystem::path(KALVOR_SOURCE_DIR) / "tests" / "panel" / "golden" / (name + ".txt");
}

Screen AfterKeys(std::initializer_list<KeyEvent> keys) {
  test::ScriptedRun run;
  run.Platform.PressModifierLater(std::chrono::milliseconds(10));
  for (const KeyEvent key : keys) run.Platform.TypeKey(key);
  EXPECT_FALSE(run.Run().has_value());
  return run.Platform.LastFrame();
}

Screen WithLine(const SavedParams& values, bool shown) {
  test::DrawnPanel panel(values);
  panel.Panel.AccuracyLineShown = shown;
  panel.Recompute();
  return panel.ModelScreen();
}

// Every row but 22 of two screens, and the cursor.
void ExpectSameOutsideRow22(const Screen& expected, const Screen& actual) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == 22) continue;
    EXPECT_EQ(test::RowText(actual, row), test::RowText(expected, row)) << "row " << row;
    EXPECT_EQ(test::RowColours(actual, row), test::RowColours(expected, row)) << "row " << row;
  }
}

TEST(AccuracyLine, DefaultCoil) {
  const Screen screen = AfterKeys({kN});
  EXPECT_TRUE(test::MatchesGolden(screen, GoldenFile("accuracy_defaults")));
  // 183.450 uH by the current sheet, Wheeler 1.50 % above it, self-resonance 3.154 MHz.
  EXPECT_EQ(test::RowText(screen, 22, 14, 20), "183.450");
  EXPECT_EQ(test::RowText(screen, 22, 42, 46), "+1.50");
}

TEST(AccuracyLine, ShortFatCoilShowsWheelerLow) {
  // l/D 0.1: Nagaoka's coefficient 0.203324, Wheeler's figure 9.40 % below the current sheet.
  const Screen screen = WithLine({{10, 10, 100, 10, 10}}, true);
  EXPECT_TRUE(test::MatchesGolden(screen, GoldenFile("accuracy_short_coil")));
  EXPECT_EQ(test::RowText(screen, 22, 42, 46), "-9.40");
}

TEST(AccuracyLine, TogglingChangesOnlyRow22AndOffBlanksItInThePanelColours) {
  const Screen before = AfterKeys({});
  const Screen on = AfterKeys({kN});
  const Screen off = AfterKeys({kN, kN});
  ExpectSameOutsideRow22(before, on);
  EXPECT_NE(test::RowText(on, 22), test::RowText(before, 22));
  EXPECT_EQ(off, before);
}

TEST(AccuracyLine, StaysOnAcrossAFullRedrawAndARecovery) {
  const Screen afterSave = AfterKeys({kN, kM});
  EXPECT_EQ(test::RowText(afterSave, 22, 2, 9), "Nagaoka:");
  // Turns down to 0 fails the calculation; the panel returns with the defaults, line on.
  const Screen afterRecovery =
      AfterKeys({kN, kUp, kPageUp, kPageUp, kMinus, kMinus, kMinus, kMinus, kMinus, kMinus, kMinus, kMinus, kMinus,
                 kLeft, kLeft});
  EXPECT_EQ(test::RowText(afterRecovery, 22, 14, 20), "183.450");
}

TEST(AccuracyLine, GeometryItCannotComputeShowsBlanksAndLeavesThePanelAlone) {
  for (const SavedParams& values : {SavedParams{{0, 30, 300, 10, 10}}, SavedParams{{300, -5, 300, 10, 10}}}) {
    const Screen without = WithLine(values, false);
    const Screen with = WithLine(values, true);
    ExpectSameOutsideRow22(without, with);
    EXPECT_EQ(test::RowText(with, 22, 10, 21), std::string(12, ' '));
    EXPECT_EQ(test::RowText(with, 22, 41, 47), std::string(7, ' '));
    EXPECT_EQ(test::RowText(with, 22, 65, 76), std::string(12, ' '));
    EXPECT_EQ(test::RowText(with, 22, 49, 64), "  autorisonanza:") << "the labels stay";
  }
}

}  // namespace
}  // namespace kalvor
