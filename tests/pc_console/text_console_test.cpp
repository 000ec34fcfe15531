#include "pc_console/text_console.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testing/scripted_platform.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using test::RowText;

class TextConsoleTest : public ::testing::Test {
 protected:
  TextConsoleTest() { console.SetPrintArea(1, 25); }

  const Screen& screen() const { return console.ModelScreen(); }
  std::pair<int, int> cursor() const { return {screen().CursorRow, screen().CursorColumn}; }
  // `text` written from `row`, `column`, and a line end after it when `lineEnd`.
  void WriteAt(int row, int column, std::string_view text, bool lineEnd = false) {
    console.MoveCursor(row, column);
    console.WriteText(text, lineEnd);
  }

  ScriptedPlatform platform;
  TextConsole console{platform};
};

TEST_F(TextConsoleTest, TextEndingInColumn80LeavesTheCursorPendingOnItsRow) {
  WriteAt(5, 1, std::string(80, 'x'));
  EXPECT_EQ(cursor(), std::make_pair(5, 81));
  EXPECT_EQ(console.CursorColumn(), 1) << "the pending state reads as column 1";

  // 80 more characters do not fit the 0 cells left: a line end first, then row 6 is filled.
  console.WriteText(std::string(80, 'y'), false);
  EXPECT_EQ(RowText(screen(), 5), std::string(80, 'x'));
  EXPECT_EQ(RowText(screen(), 6), std::string(80, 'y'));
  EXPECT_EQ(cursor(), std::make_pair(6, 81));
}

TEST_F(TextConsoleTest, BlanksToRowEndFillTheRestOfTheRowInTheCurrentColours) {
  struct Case {
    const char* reason;
    int textLength;  // written from column 1 of row 7 first, 'x' each
    int expectedRow;  // of the cursor afterwards, which is pending there
  };
  constexpr Case kCases[] = {
      {"from column 1: the whole row", 0, 7},
      {"after a text: only the cells left", 69, 7},
      {"one cell left", 79, 7},
      {"a full row leaves the cursor pending: the next row is blanked", 80, 8},
  };
  for (const Case& c : kCases) {
    console.SetColours(7, 0);
    console.ClearScreen();
    console.MoveCursor(7, 1);
    console.WriteText(std::string(static_cast<std::size_t>(c.textLength), 'x'), false);
    console.SetColours(1, 7);
    WriteBlanksToRowEnd(console);
    EXPECT_EQ(cursor(), std::make_pair(c.expectedRow, 81)) << c.reason;
    EXPECT_EQ(RowText(screen(), 7), std::string(static_cast<std::size_t>(c.textLength), 'x') +
                                        std::string(static_cast<std::size_t>(80 - c.textLength), ' '))
        << c.reason;
    const int firstBlank = c.expectedRow == 7 ? c.textLength + 1 : 1;
    EXPECT_EQ(screen().At(c.expectedRow, firstBlank).Colours, Attribute::Of(1, 7)) << c.reason;
    EXPECT_EQ(screen().At(c.expectedRow, 80).Colours, Attribute::Of(1, 7)) << c.reason;
  }
}

struct LineFitCase {
  const char* reason;
  int startColumn;
  int length;
  int expectedRow;
  int expectedColumn;  // cursor after the text
};

void PrintTo(const LineFitCase& c, std::ostream* out) { *out << c.reason; }

class LineFitTest : public TextConsoleTest, public ::testing::WithParamInterface<LineFitCase> {};

TEST_P(LineFitTest, TextGoesToTheNextRowOnlyWhenItDoesNotFitTheRestOfItsRow) {
  const LineFitCase& c = GetParam();
  WriteAt(10, c.startColumn, std::string(static_cast<std::size_t>(c.length), '*'));
  EXPECT_EQ(cursor(), std::make_pair(c.expectedRow, c.expectedColumn)) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFitTest,
    ::testing::Values(LineFitCase{"fits exactly: ends in column 80, pending", 71, 10, 10, 81},
                      LineFitCase{"one too many: starts on the next row", 75, 10, 11, 11},
                      LineFitCase{"a long text in column 1 stays and wraps", 1, 100, 11, 21},
                      LineFitCase{"empty text moves nothing", 50, 0, 10, 50}));

TEST_F(TextConsoleTest, FieldIgnoresTheLineFitAndWrapsCharacterByCharacter) {
  console.MoveCursor(10, 75);
  console.WriteField("1234567890", false);
  EXPECT_EQ(RowText(screen(), 10, 75, 80), "123456");
  EXPECT_EQ(RowText(screen(), 11, 1, 4), "7890");
  EXPECT_EQ(cursor(), std::make_pair(11, 5));
}

TEST_F(TextConsoleTest, LineEndAfterColumn80MovesDownOnlyOneRow) {
  WriteAt(3, 1, std::string(80, '-'), true);
  EXPECT_EQ(cursor(), std::make_pair(4, 1));
}

TEST_F(TextConsoleTest, WritingTheLastCellOfRow25DoesNotScroll) {
  WriteAt(1, 1, "top");
  WriteAt(25, 1, std::string(80, 'b'));
  EXPECT_EQ(RowText(screen(), 1, 1, 3), "top");
  EXPECT_EQ(RowText(screen(), 25), std::string(80, 'b'));
}

TEST_F(TextConsoleTest, LineEndOnRow25ScrollsTheWholeScreenAndBlanksRow25InCurrentColours) {
  WriteAt(1, 1, "first");
  WriteAt(2, 1, "second");
  console.SetColours(1, 7);
  WriteAt(25, 1, "last", true);
  EXPECT_EQ(RowText(screen(), 1, 1, 6), "second");
  EXPECT_EQ(RowText(screen(), 24, 1, 4), "last");
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
  EXPECT_EQ(screen().At(25, 40).Colours, Attribute::Of(1, 7));
  EXPECT_EQ(cursor(), std::make_pair(25, 1));
}

TEST_F(TextConsoleTest, ArrowCodesAreGlyphsNotCursorMoves) {
  WriteAt(18, 54, "\x19\x18");
  EXPECT_EQ(RowText(screen(), 18, 54, 55), "\u2193\u2191");
  EXPECT_EQ(cursor(), std::make_pair(18, 56));
}

TEST_F(TextConsoleTest, ClearScreenBlanksEveryCellInTheCurrentColoursAndHomesTheCursor) {
  WriteAt(12, 40, "something");
  console.SetColours(1, 7);
  console.ClearScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(screen().At(row, column), (Cell{' ', Attribute::Of(1, 7)})) << row << "," << column;
    }
  }
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(TextConsoleTest, ClearingAShorterPrintAreaAlsoBlanksRow25) {
  WriteAt(25, 1, "help");
  WriteAt(24, 1, "kept?");
  console.SetPrintArea(2, 23);
  console.ClearScreen();
  EXPECT_EQ(RowText(screen(), 25, 1, 4), "    ");
  EXPECT_EQ(RowText(screen(), 24, 1, 5), "kept?");
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

TEST_F(TextConsoleTest, ColourChangeMayNameOnlyTheForeground) {
  console.SetColours(1, 7);
  console.SetColours(6, std::nullopt);
  EXPECT_EQ(console.CurrentColours(), Attribute::Of(6, 7));
  console.SetColours(std::nullopt, 0);
  EXPECT_EQ(console.CurrentColours(), Attribute::Of(6, 0));
  console.SetColours(20, 12);
  EXPECT_EQ(console.CurrentColours(), Attribute::Of(4, 4, true)) << "16-31 blink, 8-15 backgrounds fold";
}

struct BadCall {
  const char* reason;
  void (*call)(TextConsole&);
};

void PrintTo(const BadCall& c, std::ostream* out) { *out << c.reason; }

class IllegalCallTest : public TextConsoleTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(IllegalCallTest, RaisesIllegalFunctionCall) {
  try {
    GetParam().call(console);
    FAIL() << GetParam().reason;
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Message(), failure::kIllegalFunctionCall) << GetParam().reason;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IllegalCallTest,
    ::testing::Values(
        BadCall{"print area top row 0", [](TextConsole& c) { c.SetPrintArea(0, 25); }},
        BadCall{"print area top below bottom", [](TextConsole& c) { c.SetPrintArea(10, 9); }},
        BadCall{"print area past row 25", [](TextConsole& c) { c.SetPrintArea(1, 26); }},
        BadCall{"column 0", [](TextConsole& c) { c.MoveCursor(1, 0); }},
        BadCall{"column 81", [](TextConsole& c) { c.MoveCursor(1, 81); }},
        BadCall{"row outside the print area", [](TextConsole& c) {
                  c.SetPrintArea(2, 20);
                  c.MoveCursor(21, 1);
                }},
        BadCall{"foreground 32", [](TextConsole& c) { c.SetColours(32, std::nullopt); }},
        BadCall{"background 16", [](TextConsole& c) { c.SetColours(std::nullopt, 16); }},
        BadCall{"command line of 125 characters",
                [](TextConsole& c) { c.RunCommand(std::string(125, 'x')); }}));

TEST_F(TextConsoleTest, Row25IsReachableOutsideTheDefaultPrintArea) {
  console.SetPrintArea(1, 24);
  EXPECT_NO_THROW(console.MoveCursor(25, 80));
}

TEST(PauseTicks, CountsEighteenAndAFifthTicksASecond) {
  EXPECT_EQ(TextConsole::PauseTicks(1), 18);
  EXPECT_EQ(TextConsole::PauseTicks(5), 91);
  EXPECT_EQ(TextConsole::PauseTicks(2), 36) << "2/5 rounds down";
  EXPECT_EQ(TextConsole::PauseTicks(3), 55) << "3/5 rounds up";
}

TEST_F(TextConsoleTest, PauseEndsEarlyOnAPressThatStaysToBeRead) {
  platform.PressKeyLater(KeyEvent{'m', 0x32}, std::chrono::milliseconds(300));
  console.Pause(5);
  EXPECT_EQ(platform.Now(), std::chrono::milliseconds(300));
  EXPECT_EQ(console.ReadKey().Key, (KeyEvent{'m', 0x32}));
}

TEST_F(TextConsoleTest, BareModifierEndsThePauseAndLeavesNothingToRead) {
  platform.PressModifierLater(std::chrono::milliseconds(200));
  console.Pause(5);
  EXPECT_EQ(platform.Now(), std::chrono::milliseconds(200));
  EXPECT_EQ(platform.KeysWaiting(), 0u);
}

TEST_F(TextConsoleTest, KeysTypedBeforeThePauseDoNotEndIt) {
  platform.TypeKey(KeyEvent{'q', 0x10});
  console.Pause(1);
  EXPECT_EQ(platform.Now(), std::chrono::microseconds(989011)) << "18 ticks of 1/18.2 s";
  EXPECT_EQ(console.ReadKey().Key, (KeyEvent{'q', 0x10}));
}

TEST_F(TextConsoleTest, RunCommandShowsTheCursorWhileTheCommandRunsAndMapsItsFailures) {
  bool cursorShown = false;
  platform.SetCommandAction([&](std::string_view) {
    cursorShown = platform.LastFrame().CursorVisible;
    return CommandOutcome::kRan;
  });
  console.RunCommand("lis note.txt");
  EXPECT_TRUE(cursorShown);
  EXPECT_FALSE(console.ModelScreen().CursorVisible);
  ASSERT_EQ(platform.CommandsRun().size(), 1u);
  EXPECT_EQ(platform.CommandsRun()[0], "lis note.txt");

  platform.SetCommandAction([](std::string_view) { return CommandOutcome::kNoMemory; });
  try {
    console.RunCommand("lis note.txt");
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Message(), failure::kOutOfMemory);
  }
  platform.SetCommandAction([](std::string_view) { return CommandOutcome::kCannotStart; });
  EXPECT_THROW(console.RunCommand("lis note.txt"), RunTimeError);
}

TEST_F(TextConsoleTest, UnrecoveredFailureIsReportedAndEndsWithStatus255AfterAKey) {
  platform.TypeKey(KeyEvent{'x', 0x2D});  // typed before: discarded
  platform.PressKeyLater(KeyEvent{' ', 0x39}, std::chrono::seconds(2));
  console.MoveCursor(1, 1);
  EXPECT_EQ(console.ReportUnrecoveredFailure(RunTimeError(failure::kOverflow, 0x0012'00AB)), Outcome::End(255));
  EXPECT_EQ(RowText(screen(), 2, 1, 48), "Overflow in module KALVOR-2 at address 0012:00AB");
  EXPECT_EQ(RowText(screen(), 4, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(cursor(), std::make_pair(5, 1));
  EXPECT_EQ(platform.KeysWaiting(), 0u);
  EXPECT_EQ(FailureReportLine(RunTimeError(failure::kOverflow, 0x0012'00AB)),
            "Overflow in module KALVOR-2 at address 0012:00AB");
}

}  // namespace
}  // namespace kalvor
