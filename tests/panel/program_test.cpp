// The program's spine: start-up, the key dispatch of the main loop, and the single recovery.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>

#include "support/scripted_run.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using namespace test::keys;
using std::chrono::seconds;

using Step = std::function<KeyEvent(DesignState&)>;

// Runs a fresh program: each step, taken when the program waits for a key, may change the
// design behind its back and gives the key. The run ends when the steps do, with the program
// waiting for one more key.
void RunSteps(test::ScriptedRun& run, std::deque<Step> steps) {
  run.Platform.PressModifierLater(std::chrono::milliseconds(10));
  run.Platform.SetKeySource([&]() -> std::optional<KeyEvent> {
    if (steps.empty()) return std::nullopt;
    const KeyEvent key = steps.front()(run.App.Panel().Design);
    steps.pop_front();
    return key;
  });
  EXPECT_FALSE(run.Run().has_value());
}

// A program brought up to its first panel: the splash ended at once by a modifier press.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.Platform.PressModifierLater(std::chrono::milliseconds(10));
    ASSERT_FALSE(run.Run().has_value()) << "the program waits for the first key";
  }

  DesignState& design() { return run.App.Panel().Design; }

  // Makes the next recalculation visible: every calculation copies the live coil length into
  // the saved values, so a length changed behind the program's back shows whether one ran.
  void MarkRecalculation() { design().CoilLength() = 123.0f; }
  bool Recalculated() { return run.App.Panel().Design.Saved[Item::CoilLength] == 123.0f; }

  // Handles a key as the loop does and reports the exit status if the key ended the program.
  std::optional<int> Press(KeyEvent key) {
    const Outcome outcome = run.App.HandleKey(key);
    if (outcome.What == Outcome::Kind::kEnd) return outcome.ExitStatus;
    EXPECT_EQ(outcome, Outcome::GoOn()) << "a key handled to the end";
    return std::nullopt;
  }

  test::ScriptedRun run;
};

TEST_F(ProgramTest, StartsWithTheDefaultsAndTheFormerDiameterSelected) {
  EXPECT_EQ(design().Saved, kDefaultParams) << "no parameter file here";
  EXPECT_EQ(design().CoilLength(), 300.0f);
  EXPECT_EQ(design().Turns(), 30.0f);
  EXPECT_EQ(design().Selection, 3.0f);
  EXPECT_EQ(design().PitchRatio, 10.0f);
  EXPECT_TRUE(run.App.Panel().SplashShown);
}

struct DispatchCase {
  const char* reason;
  float selectionBefore;
  KeyEvent key;
  float selectionAfter;
  bool recalculates;
};

void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.reason; }

class DispatchTest : public ProgramTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, KeyActsByScanCodeThenByCharacter) {
  const DispatchCase& c = GetParam();
  design().Selection = c.selectionBefore;
  MarkRecalculation();
  EXPECT_EQ(Press(c.key), std::nullopt) << c.reason;
  EXPECT_EQ(design().Selection, c.selectionAfter) << c.reason;
  EXPECT_EQ(Recalculated(), c.recalculates) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DispatchTest,
    ::testing::Values(
        DispatchCase{"Down from 3 selects 4, not 5", 3, kDown, 4, true},
        DispatchCase{"Up from 3 selects 2", 3, kUp, 2, true},
        DispatchCase{"Up at the first item does nothing", 1, kUp, 1, false},
        DispatchCase{"Down at the last item does nothing", 6, kDown, 6, false},
        DispatchCase{"keypad 2 with NumLock on is still Down", 3, KeyEvent{'2', 0x50}, 4, true},
        DispatchCase{"Q recalculates", 4, kQ, 4, true},
        DispatchCase{"D recalculates", 5, kD, 5, true},
        DispatchCase{"Q with Shift", 2, KeyEvent{'Q', 0x10}, 2, true},
        DispatchCase{"Enter recalculates on the diameter", 3, kEnter, 3, true},
        DispatchCase{"Enter does nothing elsewhere", 2, kEnter, 2, false},
        DispatchCase{"an editing key always recalculates", 1, kLeft, 1, true},
        DispatchCase{"Page Down recalculates", 4, kPageDown, 4, true},
        DispatchCase{"keypad plus acts like plus", 3, kKeypadPlus, 3, true},
        DispatchCase{"keypad minus acts like minus", 3, kKeypadMinus, 3, true},
        DispatchCase{"a digit has no command", 3, kDigit1, 3, false},
        DispatchCase{"a letter without a command", 3, kLetterA, 3, false},
        DispatchCase{"Ctrl-Break has no command", 3, kCtrlBreak, 3, false}));

TEST_F(ProgramTest, NotesRunThroughTheInterpreterAndRedrawWithTheDiameterSelected) {
  for (const KeyEvent key : {kH, KeyEvent{'H', 0x23}, kCtrlH, kAltH}) {
    design().Selection = 5;
    design().CoilLength() = 250.0f;
    Press(key);
    EXPECT_EQ(design().Selection, 3.0f);
    EXPECT_EQ(design().CoilLength(), 250.0f) << "the values are unchanged";
  }
  EXPECT_EQ(run.Platform.CommandsRun(), std::vector<std::string>(4, "lis note.txt"));
}

TEST_F(ProgramTest, CtrlMIsTheSaveCommandByItsScanCode) {
  design().Selection = 6;
  Press(kCtrlM);
  EXPECT_EQ(design().Selection, 3.0f) << "the save redraws the panel";
}

TEST_F(ProgramTest, EscAndCtrlLeftBracketEndTheProgramWithAClearedLightGreyScreen) {
  for (const KeyEvent key : {kEsc, kCtrlLeftBracket}) {
    EXPECT_EQ(Press(key), 0);
    const Screen& screen = run.App.ModelScreen();
    for (int row = 1; row <= kScreenRows; ++row) {
      ASSERT_EQ(test::RowText(screen, row), std::string(80, ' '));
      ASSERT_EQ(screen.At(row, 1).Colours, Attribute::Of(1, 7));
    }
    EXPECT_EQ(screen.CursorRow, 1);
    EXPECT_EQ(screen.CursorColumn, 1);
  }
}

TEST(Recovery, FailureInThePanelComesBackWithTheDefaultsWithoutTheSplash) {
  test::ScriptedRun run;
  std::chrono::microseconds splashEnded{};
  RunSteps(run, {[&](DesignState& design) {
                   splashEnded = run.Platform.Now();
                   design.CoilLength() = 500.0f;
                   design.Selection = 2;
                   design.Turns() = 0.0f;  // the next calculation divides by zero
                   return kQ;
                 }});
  const DesignState& design = run.App.Panel().Design;
  EXPECT_EQ(design.Saved, kDefaultParams);
  EXPECT_EQ(design.CoilLength(), 300.0f);
  EXPECT_EQ(design.Turns(), 30.0f);
  EXPECT_EQ(design.Selection, 3.0f);
  EXPECT_TRUE(run.App.Panel().SplashShown);
  EXPECT_EQ(run.Platform.Now(), splashEnded) << "no second splash pause";
}

TEST(Recovery, StaysArmedForEveryLaterFailure) {
  test::ScriptedRun run;
  run.Platform.SetCommandAction([](std::string_view) { return CommandOutcome::kCannotStart; });
  std::vector<float> diameterSeen;
  const Step failingNotes = [&](DesignState& design) {
    diameterSeen.push_back(design.FormerDiameter());
    design.FormerDiameter() = 77.0f;
    design.Selection = 1;
    return kH;  // the interpreter cannot be started
  };
  RunSteps(run, {failingNotes, failingNotes, failingNotes, [&](DesignState& design) {
                   diameterSeen.push_back(design.FormerDiameter());
                   EXPECT_EQ(design.Selection, 3.0f);
                   return kLetterA;
                 }});
  EXPECT_EQ(diameterSeen, (std::vector<float>{300.0f, 300.0f, 300.0f, 300.0f}))
      << "each failure brought the defaults back";
  EXPECT_EQ(run.Platform.CommandsRun().size(), 3u);
}

// An executable that fails its self-check is reported, with its cause, and never shows the panel.
TEST(StartUp, AFailedSelfCheckIsReportedAndEndsWithStatus255) {
  struct Case {
    ExecutableCheck check;
    std::string_view cause;  // the system's reason, when the platform has one
    std::string_view report;
    int hintRow;  // the longer report takes two lines, by the line-fit rule
  } constexpr kCases[] = {
      {ExecutableCheck::kAltered, "", "Executable integrity check failed in module KALVOR-2 at address ", 4},
      {ExecutableCheck::kUnreadable, "", "Executable cannot be read for the integrity check in module KALVOR-2 at address ", 5},
      {ExecutableCheck::kUnreadable, "Too many open files",
       "Executable cannot be read for the integrity check: Too many open files in module KALVOR-2 at address ", 5},
  };
  for (const Case& c : kCases) {
    test::ScriptedRun run;
    run.Platform.SetExecutableCheck(c.check, std::string(c.cause));
    run.Platform.PressKeyLater(kEnter, seconds(1));
    EXPECT_EQ(run.Run(), 255) << c.report;
    ASSERT_TRUE(run.App.FailureReport().has_value()) << c.report;
    EXPECT_EQ(run.App.FailureReport()->rfind(c.report, 0), 0u) << *run.App.FailureReport();
    EXPECT_EQ(test::RowText(run.Platform.LastFrame(), c.hintRow, 1, 31), "Hit any key to return to system")
        << test::RowText(run.Platform.LastFrame(), 2, 1, 80) << "\n" << test::RowText(run.Platform.LastFrame(), 3, 1, 80);
    EXPECT_FALSE(run.App.Panel().SplashShown) << "the panel never came up";
  }
}

}  // namespace
}  // namespace kalvor
