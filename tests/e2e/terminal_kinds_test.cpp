// kalvor2 in a real terminal emulator as different kinds of terminal see it: keys pressed
// under the small-window notice change nothing, NO_COLOR shows the panel without colour but
// with the selection in reverse video, and a terminal without an alternate screen gets a
// clean screen back.
#include <gtest/gtest.h>


#include "support/golden_screen.hpp"
#include "support/screen_text.hpp"
#include "support/tmux_session.hpp"

namespace kalvor::test {
namespace {

// "" when the pane shows `model` as a person sees it: every glyph, the colours of every glyph
// that is not a blank, and the background of every blank. Blanks that were erased rather than
// written have no foreground; those after the last cell written in a row tmux does not report
// at all, so only their glyph is checked here (the test terminal checks their colours).
std::string SeenAsModel(const TerminalScreen& pane, const Screen& model) {
  std::string report;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (pane.RowText(row, 1, kScreenColumns) != RowText(model, row))
      report += "glyphs of row " + std::to_string(row) + "\n";
    for (int column = 1; column <= kScreenColumns; ++column) {
      const TerminalCell& cell = pane.At(row, column);
      const Attribute colours = model.At(row, column).Colours;
      if (!cell.Written) continue;
      const bool blank = cell.Glyph == U' ';
      if (cell.Background != colours.Background() || (!blank && cell.Foreground != colours.Foreground())) {
        report += "colours at " + std::to_string(row) + "," + std::to_string(column) + "\n";
      }
    }
  }
  return report;
}

bool ShowsModel(TmuxSession& tmux, const Screen& model) {
  return tmux.WaitUntil([&](const TerminalScreen& screen) { return CompareWithModel(screen, model).empty(); });
}

TEST(SmallWindow, KeysUnderTheNoticeChangeNothingAndEscStillEnds) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  const std::optional<Screen> golden = GoldenFirstPanel();
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(EndSplash(tmux)) << tmux.CaptureText();
  ASSERT_TRUE(ShowsModel(tmux, *golden)) << CompareWithModel(tmux.Capture(), *golden);

  tmux.Resize(70, 20);
  ASSERT_TRUE(tmux.WaitForText("Finestra troppo piccola")) << tmux.CaptureText();
  // Every kind of key the panel acts on: editing, selection, the accuracy line, fixed
  // spacing, saving. None may act unseen.
  tmux.SendKeys({"+", "+", "n", "Down", "-", "f", "Up", "m"});
  tmux.Settled();
  tmux.Resize(80, 25);
  EXPECT_TRUE(ShowsModel(tmux, *golden)) << "the panel as it was before the shrink\n"
                                         << CompareWithModel(tmux.Capture(), *golden);
  EXPECT_TRUE(std::filesystem::is_empty(tmux.WorkDirectory())) << "M under the notice saved nothing";

  tmux.Resize(60, 15);
  ASSERT_TRUE(tmux.WaitForText("Esc per uscire")) << tmux.CaptureText();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << "Esc still ends the program";
}

TEST(NoColor, ThePanelHasNoColourAndTheSelectionIsInReverseVideo) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  tmux.Environment()["NO_COLOR"] = "1";
  const std::optional<Screen> golden = GoldenFirstPanel();
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(tmux.WaitForText("Si declina ogni responsabilit")) << tmux.CaptureText();
  tmux.SendKeys({"x"});
  ASSERT_TRUE(
      tmux.WaitUntil([](const TerminalScreen& s) { return s.RowText(25).find("H= leggi note") != std::string::npos; }));
  const TerminalScreen screen = tmux.Settled();
  std::string wrong;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (screen.RowText(row) != RowText(*golden, row)) wrong += "glyphs of row " + std::to_string(row) + "\n";
    for (int column = 1; column <= kScreenColumns; ++column) {
      const TerminalCell& cell = screen.At(row, column);
      const int background = golden->At(row, column).Colours.Background();
      const bool reverse = background != 0 && background != 7;
      const bool plainColours = cell.Foreground == kDefaultColour && cell.Background == kDefaultColour;
      if (!plainColours || (cell.Written && cell.Reverse != reverse)) {
        wrong += "cell " + std::to_string(row) + "," + std::to_string(column) + "\n";
      }
    }
  }
  EXPECT_EQ(wrong, "") << screen.Text();
  EXPECT_TRUE(screen.At(11, 53).Reverse) << "the selected diameter";
  EXPECT_FALSE(screen.At(6, 34).Reverse) << "a label on the panel's grey";
}

TEST(NoAlternateScreen, ThePanelDrawsLikeAnyOtherAndLeavesACleanScreen) {
  KALVOR_REQUIRE_TMUX();
  TmuxOptions options;
  options.Term = "linux";  // bce, ech and el, no alternate screen; tmux erases as it says
  options.Environment.erase("COLORTERM");
  TmuxSession tmux(options);
  const std::optional<Screen> golden = GoldenFirstPanel();
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(EndSplash(tmux)) << tmux.CaptureText();
  EXPECT_TRUE(tmux.WaitUntil([&](const TerminalScreen& pane) { return SeenAsModel(pane, *golden).empty(); }))
      << SeenAsModel(tmux.Capture(), *golden);
  EXPECT_FALSE(tmux.AlternateScreen());
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  const std::string text = tmux.CaptureText();
  EXPECT_EQ(text.find_first_not_of(" \n"), std::string::npos) << "the panel is cleared away:\n" << text;
}

}  // namespace
}  // namespace kalvor::test
