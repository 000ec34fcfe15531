// How the frame writer uses what the terminal can do: erasing blanks where it erases in the
// background colour, repeats only where declared, the shortest cursor motion, no moot resets,
// synchronized updates, the monochrome rendering; and the first panel in each kind of
// terminal. Each frame is shown by the test terminal cell for cell and held to the fewest
// bytes that draw it, so no test pins which bytes a plan sends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "terminal/frame_writer.hpp"
#include "support/frame_rig.hpp"
#include "support/golden_screen.hpp"
#include "support/screen_cells.hpp"
#include "support/vt_grid.hpp"

namespace kalvor {
namespace {

constexpr Attribute kPanel = Attribute::Of(1, 7);
constexpr Attribute kSelected = Attribute::Of(0, 3);
constexpr Attribute kUnits = Attribute::Of(10, 0);

// The abilities of some terminals, as their terminfo entries give them.
TerminalCaps XtermCaps() {
  TerminalCaps caps;
  caps.BackgroundColourErase = caps.EraseCharacters = caps.EraseLine = caps.Repeat = true;
  caps.ColumnAddress = caps.RowAddress = true;
  return caps;
}
TerminalCaps TmuxCaps() {  // no bce, no ech, no rep
  TerminalCaps caps;
  caps.EraseLine = caps.ColumnAddress = caps.RowAddress = true;
  return caps;
}
TerminalCaps LinuxCaps() {  // no alternate screen, no rep
  TerminalCaps caps = XtermCaps();
  caps.AlternateScreen = false;
  caps.Repeat = false;
  return caps;
}

TerminalCaps PlainCaps() { return {}; }  // a TERM without an entry

using test::Filled;
using test::WriteAt;

bool BlankGlyph(char32_t glyph) { return glyph == U' '; }

// The paper (background and reverse video) that `colours` shows behind a blank, as the test
// terminal reads it from the writer's complete sequence.
std::string PaperOf(Attribute colours, ColourMode mode) {
  test::VtGrid one(1, 1);
  one.Feed(SgrFor(colours, mode) + " ");
  return one.At(1, 1).Paper;
}

// The terminal shows `screen` at the panel's place: every glyph, the complete colours of
// every glyph that is not a blank, and what a blank shows of its colours (an erased blank has
// no foreground and cannot blink).
void ExpectShows(const test::VtGrid& terminal, const Screen& screen, ColourMode mode, const PanelPlacement& at = {}) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      const test::VtGrid::Cell& shown = terminal.At(at.RowOffset + row, at.ColumnOffset + column);
      const char32_t glyph = cp437::ToUnicode(cell.Character);
      ASSERT_EQ(shown.Glyph, glyph) << "glyph at " << row << "," << column;
      if (BlankGlyph(glyph)) {
        ASSERT_EQ(shown.Paper, PaperOf(cell.Colours, mode)) << "paper at " << row << "," << column;
      } else {
        ASSERT_EQ(shown.Rendition, SgrFor(cell.Colours, mode)) << "colours at " << row << "," << column;
      }
    }
  }
}

// A writer for a terminal of the given size and abilities, that terminal, and its colours.
struct Rig : test::FrameRig {
  explicit Rig(ColourMode mode, TerminalCaps caps, int rows = kScreenRows, int columns = kScreenColumns)
      : FrameRig(mode, caps, GlyphMode::kUtf8, rows, columns), Mode(mode) {}
  ColourMode Mode;
};

// ---- The first panel in each kind of terminal ----------------------------------------------

struct TerminalKind {
  const char* Name;
  ColourMode Mode;
  TerminalCaps (*Caps)();
  const char* Reason;
};

const TerminalKind kTerminalKinds[] = {
    {"truecolour", ColourMode::kTrueColour, XtermCaps, "24-bit colour, xterm-direct"},
    {"indexed256", ColourMode::kIndexed256, XtermCaps, "256 colours, xterm-256color"},
    {"ansi16", ColourMode::kAnsi16, XtermCaps, "16 colours, xterm-16color"},
    {"no_color", ColourMode::kMonochrome, XtermCaps, "NO_COLOR on xterm-256color"},
    {"no_bce", ColourMode::kIndexed256, TmuxCaps, "no bce: every blank written, tmux-256color"},
    {"no_alternate_screen", ColourMode::kAnsi16, LinuxCaps, "no alternate screen: the Linux console"},
};

class FirstPanel : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(FirstPanel, ShowsTheModelCellForCellInTheFewestBytes) {
  const TerminalKind& c = GetParam();
  SCOPED_TRACE(c.Reason);
  const std::optional<Screen> panel = test::LoadGolden("defaults");
  ASSERT_TRUE(panel.has_value());
  Rig rig(c.Mode, c.Caps());
  // As the program does: the take hides the cursor, and the writer knows it.
  rig.TakeWithCursorHidden();
  rig.SendFewest(*panel);
  ExpectShows(rig.Terminal, *panel, c.Mode);
  EXPECT_EQ(rig.Terminal.RedundantCursorModes, 0) << "the take hid the cursor: the frame does not hide it again";
  EXPECT_FALSE(rig.Terminal.CursorVisible);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FirstPanel, ::testing::ValuesIn(kTerminalKinds),
                         [](const auto& each) { return std::string(each.param.Name); });

// ---- Single choices, each shown by one frame ---------------------------------------------

// Code page 437 text written into the panel from (Row, Column).
struct Write {
  int Row;
  int Column;
  std::string Text;
  Attribute Colours = kPanel;
};

struct ChangeCase {
  const char* Reason;
  TerminalCaps (*Caps)();
  ColourMode Mode;
  std::vector<Write> Writes;  // over a panel of blue on grey dots
};

Screen Dots() { return Filled(kPanel, '.'); }

const ChangeCase kChanges[] = {
    {"the top left corner is CSI H", PlainCaps, ColourMode::kAnsi16, {{1, 1, "a"}}},
    {"a row's first column leaves the column out", PlainCaps, ColourMode::kAnsi16, {{9, 1, "a"}}},
    {"along the row: a forward move (and the first column's dot written again, shorter than a column)", PlainCaps,
     ColourMode::kAnsi16, {{9, 2, "a"}, {9, 60, "b"}}},
    {"two cells on: written again, shorter than any move", PlainCaps, ColourMode::kAnsi16, {{9, 2, "a"}, {9, 5, "b"}}},
    {"after the last column only the row is known: a column address where there is one", XtermCaps,
     ColourMode::kAnsi16, {{25, 5, "a"}}},
    {"the same without one: CR and a forward move", PlainCaps, ColourMode::kAnsi16, {{25, 5, "a"}}},
    {"back a few columns: backspaces", PlainCaps, ColourMode::kAnsi16, {{9, 40, "a"}, {10, 39, "b"}}},
    {"down a row and along it: a line feed and a forward move", PlainCaps, ColourMode::kAnsi16,
     {{9, 40, "a"}, {10, 60, "b"}}},
    {"down in the same column: a line feed", PlainCaps, ColourMode::kAnsi16, {{9, 40, "a"}, {10, 41, "b"}}},
    {"the next row's start: CR LF", PlainCaps, ColourMode::kAnsi16, {{9, 40, "a"}, {10, 1, "b"}}},
    {"blanks to the row's end: erase line in the colours in force", XtermCaps, ColourMode::kAnsi16,
     {{9, 40, std::string(41, ' ')}}},
    {"blanks inside a row: erase characters, with only the background changed", XtermCaps, ColourMode::kAnsi16,
     {{9, 10, std::string(30, ' '), kUnits}}},
    {"blanks with a change after them: a repeated blank, which leaves the cursor there", XtermCaps,
     ColourMode::kAnsi16, {{9, 10, std::string(30, ' ') + "x", kUnits}}},
    {"an unchanged cell between two changes: written again", XtermCaps, ColourMode::kAnsi16,
     {{9, 10, "a"}, {9, 12, "b"}}},
    {"a few blanks: cheaper written than erased", XtermCaps, ColourMode::kAnsi16, {{9, 10, "   "}}},
    {"no bce: blanks are written", TmuxCaps, ColourMode::kAnsi16, {{9, 71, std::string(10, ' ')}}},
    {"a run of one glyph: repeated where rep is declared", XtermCaps, ColourMode::kAnsi16,
     {{9, 10, std::string(12, '=')}}},
    {"a run of box drawing: written out, as some terminals drop a repeat of anything but ASCII", XtermCaps,
     ColourMode::kAnsi16, {{9, 10, std::string(4, '\xC4')}}},
    {"no rep: every glyph written", TmuxCaps, ColourMode::kAnsi16, {{9, 10, "xxxxxx"}}},
    {"NO_COLOR: the selection in reverse video, the panel back in the default by a reset", XtermCaps,
     ColourMode::kMonochrome, {{9, 10, "300", kSelected}, {9, 13, "mm", kUnits}}},
    {"NO_COLOR: a reverse-video blank is written, never erased", XtermCaps, ColourMode::kMonochrome,
     {{9, 61, std::string(20, ' '), kSelected}}},
    {"NO_COLOR without rep: the reverse-video blanks one by one", LinuxCaps, ColourMode::kMonochrome,
     {{9, 71, std::string(10, ' '), kSelected}}},
};

TEST(LeanFrameTest, EachChoiceTakesTheFewestBytes) {
  for (const ChangeCase& c : kChanges) {
    SCOPED_TRACE(c.Reason);
    Rig rig(c.Mode, c.Caps());
    Screen screen = Dots();
    // The cursor then stands in the bottom row, in a column terminals disagree on.
    rig.Send(screen);
    for (const Write& write : c.Writes) WriteAt(screen, write.Row, write.Column, write.Text, write.Colours);
    rig.SendFewest(screen);
    ExpectShows(rig.Terminal, screen, c.Mode);
  }
}

TEST(LeanFrameTest, AFullRepaintSendsNoResetAfterTheClearAndSkipsBlanksTheClearMade) {
  // Cleared in the panel's colours, every blank is there, and the clear's colours hold for
  // what follows.
  Rig colour(ColourMode::kAnsi16, XtermCaps());
  Screen screen = Filled(kPanel);
  colour.SendFewest(screen);
  ExpectShows(colour.Terminal, screen, colour.Mode);
  WriteAt(screen, 3, 3, "ab", kSelected);
  colour.Invalidate();
  colour.SendFewest(screen);
  ExpectShows(colour.Terminal, screen, colour.Mode);
  EXPECT_EQ(colour.Terminal.Erasures, 2);
  WriteAt(screen, 3, 3, "  ", kPanel);

  // In monochrome the panel's blanks are the cleared screen itself.
  Rig mono(ColourMode::kMonochrome, XtermCaps());
  WriteAt(screen, 12, 30, "sel", kSelected);
  mono.SendFewest(screen);
  ExpectShows(mono.Terminal, screen, mono.Mode);
}

TEST(LeanFrameTest, AnEraseToTheRowsEndMayStartWhereTheCursorIsOverBlanksAlreadyShown) {
  Rig rig(ColourMode::kAnsi16, XtermCaps());
  Screen screen = Dots();
  rig.Send(screen);
  WriteAt(screen, 10, 20, std::string(21, ' '), kPanel);  // columns 20 to 40 blank
  rig.Send(screen);
  screen.At(9, 25).Character = 'y';  // the cursor now stands in row 9, column 26
  rig.SendFewest(screen);
  ASSERT_EQ(rig.Terminal.CursorColumn, 26);
  // Down one row, then erase from column 26 over the blanks: two sequences of 1 and 3 bytes.
  WriteAt(screen, 10, 41, std::string(40, ' '), kPanel);
  rig.SendFewest(screen);
  ExpectShows(rig.Terminal, screen, rig.Mode);
}

TEST(LeanFrameTest, ACentredPanelErasesCharactersNeverTheRestOfTheTerminalRow) {
  Rig rig(ColourMode::kAnsi16, XtermCaps(), 31, 101);
  Screen screen = Dots();
  rig.Send(screen);
  WriteAt(screen, 5, 41, std::string(40, ' '), kPanel);
  rig.SendFewest(screen);
  ExpectShows(rig.Terminal, screen, rig.Mode, rig.Writer.Placement());
  EXPECT_EQ(rig.Terminal.At(8, 91).Glyph, U' ');
  EXPECT_EQ(rig.Terminal.At(8, 91).Rendition, "\x1b[0m") << "the surround keeps the terminal's own colours";
}

TEST(LeanFrameTest, AResizeThatLeavesThePanelInPlaceSendsNothing) {
  Rig rig(ColourMode::kAnsi16, XtermCaps());
  const Screen screen = Dots();
  rig.Send(screen);
  rig.Writer.Resize(26, 80);
  EXPECT_EQ(rig.Writer.Render(screen), "") << "80 x 25 to 80 x 26: the panel stays at the top";
  rig.Writer.Resize(26, 81);
  EXPECT_EQ(rig.Writer.Render(screen), "") << "a spare column goes right";
  rig.Writer.Resize(27, 81);
  const std::string moved = rig.Writer.Render(screen);
  EXPECT_NE(moved.find("\x1b[2J"), std::string::npos) << "a row above it now: one full repaint";
  EXPECT_EQ(rig.Writer.Render(screen), "");
}

TEST(LeanFrameTest, SynchronizedOutputWrapsOnlyFramesOfMoreThanAFewCells) {
  Rig rig(ColourMode::kAnsi16, XtermCaps());
  Screen screen = Dots();
  EXPECT_EQ(rig.Send(screen).find("\x1b[?2026h"), std::string::npos) << "not unless the terminal said so";
  rig.Writer.UseSynchronizedOutput(true);
  screen.At(3, 3).Character = 'k';
  EXPECT_EQ(rig.SendFewest(screen).find("\x1b[?2026h"), std::string::npos) << "one cell cannot tear";
  WriteAt(screen, 4, 1, "a longer change", kSelected);
  const std::string bytes = rig.Send(screen);
  EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(rig.Terminal.OpenUpdates, 0);
  rig.Invalidate();
  const std::string full = rig.SendFewest(screen);
  EXPECT_EQ(full.rfind("\x1b[?2026h\x1b[?25l", 0), 0u) << "the full repaint above all";
  EXPECT_NE(full.find("\x1b[2J"), std::string::npos);
  ExpectShows(rig.Terminal, screen, rig.Mode);
}

TEST(LeanFrameTest, ATerminalThatCannotHideTheCursorIsNeverAskedTo) {
  TerminalCaps caps;
  caps.HideCursor = false;
  Rig rig(ColourMode::kMonochrome, caps);
  Screen screen = Dots();
  std::string all = rig.Send(screen);
  screen.CursorVisible = true;
  screen.CursorRow = 6;
  screen.CursorColumn = 40;
  all += rig.Send(screen);
  EXPECT_EQ(rig.Terminal.CursorRow, 6);
  EXPECT_EQ(rig.Terminal.CursorColumn, 40);
  screen.At(1, 1).Character = 'q';
  screen.CursorVisible = false;
  all += rig.Send(screen);
  EXPECT_EQ(all.find("\x1b[?25"), std::string::npos);
}

// ---- Any run of frames, in every kind of terminal ------------------------------------------

struct RunCase {
  const char* Name;
  ColourMode Mode;
  TerminalCaps (*Caps)();
  int Rows, Columns;
};

const RunCase kRuns[] = {
    {"xterm_ansi16", ColourMode::kAnsi16, XtermCaps, 25, 80},
    {"xterm_truecolour_centred", ColourMode::kTrueColour, XtermCaps, 30, 95},
    {"tmux_indexed256", ColourMode::kIndexed256, TmuxCaps, 25, 80},
    {"linux_monochrome", ColourMode::kMonochrome, LinuxCaps, 25, 80},
    {"xterm_monochrome_wide", ColourMode::kMonochrome, XtermCaps, 25, 83},
};

class AnyRunOfFrames : public ::testing::TestWithParam<RunCase> {};

TEST_P(AnyRunOfFrames, LeavesTheTerminalShowingTheLast) {
  // Random edits, few or many, runs of blanks and of one glyph among them, in and out of the
  // last column: whatever the writer erases, repeats, skips or rewrites, the terminal must end
  // up showing exactly the model.
  const RunCase& c = GetParam();
  Rig rig(c.Mode, c.Caps(), c.Rows, c.Columns);
  rig.Writer.UseSynchronizedOutput(true);
  std::mt19937 random(1618);
  const Attribute colours[] = {kPanel, kSelected, kUnits, Attribute::Of(7, 0), Attribute::Of(11, 1, true)};
  const auto pick = [&](std::size_t n) { return static_cast<int>(random() % n); };
  Screen screen = Filled(kPanel);
  rig.Send(screen);
  for (int frame = 0; frame < 150; ++frame) {
    const int edits = frame % 10 == 0 ? 300 : pick(12);
    for (int i = 0; i < edits; ++i) {
      const int row = 1 + pick(kScreenRows);
      const int column = 1 + pick(kScreenColumns);
      const int length = 1 + pick(frame % 3 == 0 ? 40 : 6);
      const Attribute attribute = colours[pick(std::size(colours))];
      const std::uint8_t character = pick(3) == 0 ? static_cast<std::uint8_t>(random() % 256) : pick(2) ? ' ' : 0xC4;
      for (int k = 0; k < length && column + k <= kScreenColumns; ++k)
        screen.At(row, column + k) = Cell{character, attribute};
    }
    screen.CursorVisible = pick(4) == 0;
    screen.CursorRow = 1 + pick(kScreenRows);
    screen.CursorColumn = 1 + pick(kScreenColumns);
    rig.Send(screen);  // the test terminal fails the test on a sequence it does not know
    ExpectShows(rig.Terminal, screen, c.Mode, rig.Writer.Placement());
    ASSERT_EQ(rig.Terminal.OpenUpdates, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnyRunOfFrames, ::testing::ValuesIn(kRuns),
                         [](const auto& each) { return std::string(each.param.Name); });

}  // namespace
}  // namespace kalvor
