// The second page (P): its golden screens, the key that shows and leaves it in every form, its
// keys, its file saved and read back, the design from a target, and its warnings on both pages.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/extra_file.hpp"
#include "core/param_file.hpp"
#include "panel/main_loop.hpp"
#include "support/frame_recorder.hpp"
#include "support/golden_screen.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_run.hpp"

namespace kalvor {
namespace {

using namespace test::keys;

using test::PanelGoldenFile;
using test::ScreenAfterKeys;

// A whole run on files of its own, every frame kept: the splash ended by a modifier press,
// then the keys.
struct PanelRun {
  explicit PanelRun(std::optional<std::string_view> param = std::nullopt,
               std::optional<std::string_view> secondPage = std::nullopt) {
    if (param) files().WriteFile(kParamFileName, *param);
    if (secondPage) files().WriteFile(kExtraFileName, *secondPage);
    script.PressModifierLater(std::chrono::milliseconds(10));
  }

  // Presses the keys and returns the screen the program then waits on.
  const Screen& Press(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent key : keys) script.TypeKey(key);
    EXPECT_EQ(app.Run(), std::nullopt) << "the program waits for a key";
    return script.LastFrame();
  }

  // Whether a frame shown so far held `text` at (row, column).
  bool Showed(std::string_view text, int row, int column) const {
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    const int last = column + static_cast<int>(characters) - 1;
    return std::any_of(recorder.Frames.begin(), recorder.Frames.end(),
                       [&](const Screen& frame) { return test::RowText(frame, row, column, last) == text; });
  }

  MemoryFileSystem& files() { return script.Files(); }
  SecondPage& page() { return app.Panel().Second; }
  DesignState& design() { return app.Panel().Design; }

  ScriptedPlatform script;
  test::FrameRecorder recorder{script};
  Program app{recorder};
};

std::vector<KeyEvent> Repeated(KeyEvent key, int times) { return std::vector<KeyEvent>(static_cast<std::size_t>(times), key); }

template <typename... Parts>
std::vector<KeyEvent> Joined(const Parts&... parts) {
  std::vector<KeyEvent> keys;
  (keys.insert(keys.end(), std::begin(parts), std::end(parts)), ...);
  return keys;
}

// From the wire down to the kind of target, past the four inputs between.
const std::vector<KeyEvent> kToTheTarget = Joined(std::vector{kP}, Repeated(kDown, 5));

// The 20 turns of 1 mm wire, 25 mm long on a 25 mm former, at 7 MHz, tuned by 10 to 100 pF.
constexpr std::string_view kSmallCoil = " 25 \r\n 20 \r\n 25 \r\n 10 \r\n 100 \r\n";
constexpr std::string_view kOneMillimetreAt7MHz = "1,1,1,1,0,7,1,10,3.5,3.8,1";
// The default coil with a capacitor down to 5 pF, which alone would tune it above its
// self-resonance: the tuning range reaches more than half of it.
constexpr std::string_view kReachingItsSelfResonance = " 300 \r\n 30 \r\n 300 \r\n 5 \r\n 10 \r\n";
// 20 turns in 20 mm of 1.2 mm wire, and a capacitor down to 0.5 pF: both warnings.
constexpr std::string_view kCrowdedCoil = " 20 \r\n 20 \r\n 25 \r\n .5 \r\n 100 \r\n";
constexpr std::string_view kThickWire = "1,1.2,1,1,0,0,1,10,3.5,3.8,1";
// A band of 3.5 to 14 MHz, wider than the 10 to 100 pF capacitor can tune.
constexpr std::string_view kWideCapacitor = " 300 \r\n 30 \r\n 300 \r\n 10 \r\n 100 \r\n";
constexpr std::string_view kTooWideABand = "1,0,1,1,0,0,2,10,3.5,14,1";

using test::GoldenCase;
using test::GoldenScreen;

INSTANTIATE_TEST_SUITE_P(
    SecondPage, GoldenScreen,
    ::testing::Values(
        GoldenCase{"second_page_defaults", [] { return ScreenAfterKeys({kP}); }},
        GoldenCase{"second_page_wire", [] { return PanelRun(kSmallCoil, kOneMillimetreAt7MHz).Press({kP}); }},
        GoldenCase{"second_page_warnings", [] { return PanelRun(kCrowdedCoil, kThickWire).Press({kP}); }},
        GoldenCase{"second_page_solved", [] { return ScreenAfterKeys(Joined(kToTheTarget, std::vector{kEnter})); }},
        GoldenCase{"second_page_unsolved",
                   [] { return PanelRun(kWideCapacitor, kTooWideABand).Press(Joined(kToTheTarget, std::vector{kEnter})); }},
        GoldenCase{"accuracy_self_resonance_reached", [] { return PanelRun(kReachingItsSelfResonance).Press({kN}); }}),
    test::GoldenCaseName);

// P, for "pagina", like the other letters: either case, with Ctrl or Alt.
constexpr KeyEvent kShiftP{'P', 0x19}, kCtrlP{16, 0x19}, kAltP{0, 0x19};

TEST(SecondPage, PInEveryFormShowsItAndGoesBackToTheFirstPageAsAfterAFullRedraw) {
  const std::optional<Screen> secondPage = test::ReadGolden(PanelGoldenFile("second_page_defaults"));
  ASSERT_TRUE(secondPage.has_value());
  const Screen firstPage = ScreenAfterKeys({});
  for (const KeyEvent key : {kP, kShiftP, kCtrlP, kAltP}) {
    EXPECT_EQ(ScreenAfterKeys({key}), *secondPage) << int{key.Character};
    EXPECT_EQ(ScreenAfterKeys({key, key}), firstPage) << int{key.Character};
    // Whatever was selected, the first page comes back with the former diameter.
    EXPECT_EQ(ScreenAfterKeys({kUp, kUp, key, key}), firstPage) << int{key.Character};
  }
}

TEST(SecondPage, NeverShownItWritesNoFileAndSavesOnlyPARAMDAT) {
  PanelRun run;
  run.Press({kPlus, kM});
  EXPECT_EQ(run.files().Names(), std::vector<std::string>{"PARAM.DAT"});
  EXPECT_EQ(run.files().ReadFile("PARAM.DAT"), ParamFileText({{300, 30, 301, 10, 10}}));
}

TEST(SecondPage, ItsInputsAreSavedBesideTheDesignAndComeBackAtTheNextStart) {
  PanelRun first;
  // 1 mm of silver wire, 2.5 pF of stray capacitance; the design's diameter one up on the
  // first page, saved from there.
  first.Press(Joined(std::vector{kPlus, kP}, Repeated(kPageDown, 2), std::vector{kDown, kPlus, kDown, kDown},
                     Repeated(kRight, 25), std::vector{kP, kM}));
  constexpr ExtraInputs kSaved{{1.0f, 2, 1, 2.5f, 0, 1, 10, 3.5f, 3.8f, 1}};
  EXPECT_EQ(first.files().ReadFile("PARAM2.DAT"), ExtraFileText(kSaved));
  EXPECT_EQ(first.files().ReadFile("PARAM.DAT"), ParamFileText({{300, 30, 301, 10, 10}}));

  PanelRun next(first.files().ReadFile("PARAM.DAT"), first.files().ReadFile("PARAM2.DAT"));
  const Screen& screen = next.Press({kP});
  EXPECT_EQ(next.page().Inputs, kSaved);
  EXPECT_EQ(test::RowText(screen, 5, 25, 38), "      1.00 mm ");
  EXPECT_EQ(test::RowText(screen, 6, 22, 34), "      argento");
  EXPECT_EQ(test::RowText(screen, 2, 35, 50), "diametro  301.0 ");
}

TEST(SecondPage, MOnItSavesBothFilesConfirmsOnItsMessageRowAndStaysOnIt) {
  PanelRun run;
  const Screen& screen = run.Press({kP, kPlus, kM});
  EXPECT_EQ(run.files().ReadFile("PARAM2.DAT"), ExtraFileText({{0.05f, 1, 1, 0, 0, 1, 10, 3.5f, 3.8f, 1}}));
  EXPECT_EQ(run.files().ReadFile("PARAM.DAT"), ParamFileText(kDefaultParams));
  EXPECT_TRUE(run.Showed(" *** MEMORIZZATO *** ", 23, 30));
  EXPECT_TRUE(run.page().Shown);
  EXPECT_EQ(test::RowText(screen, 5, 25, 38), "      0.05 mm ") << "the page redrawn";
}

TEST(SecondPage, ASaveThatCannotWriteItsFileSaysNotSavedAndKeepsTheInputs) {
  const std::string old = ExtraFileText(kDefaultExtras);
  PanelRun run(std::nullopt, old);
  run.files().SetReadOnly("PARAM2.DAT", true);
  run.Press({kP, kPlus, kM});
  EXPECT_TRUE(run.Showed(" *** NON SALVATO *** ", 23, 30));
  EXPECT_EQ(run.files().ReadFile("PARAM2.DAT"), old);
  EXPECT_EQ(run.page().Inputs[ExtraItem::Wire], 0.05f);
}

TEST(SecondPage, AFileItCannotTakeLeavesItsDefaultsSaysSoOnceAndLeavesTheDesignAlone) {
  PanelRun run(kSmallCoil, std::string_view("1,40,1,1,0,0,1,10,3.5,3.8,1"));
  const Screen shown = run.Press({kP});
  EXPECT_EQ(run.page().Inputs, kDefaultExtras);
  EXPECT_EQ(run.design().Persistent(), (SavedParams{{25, 20, 25, 10, 100}}));
  EXPECT_EQ(test::RowText(shown, 23, 2, 11), "PARAM2.DAT");
  EXPECT_EQ(test::RowColours(shown, 23, 2, 2), "F4") << "in the warning colours";
  const Screen again = run.Press({kP, kP});
  EXPECT_EQ(test::RowText(again, 23), std::string(80, ' ')) << "once";
}

// Up and Down pass over the rows the kind of target does not use, and stop at the ends.
TEST(SecondPage, TheSelectionVisitsTheInputsTheTargetUses) {
  struct Case {
    const char* reason;
    std::vector<KeyEvent> keys;
    ExtraItem selected;
  };
  const Case cases[] = {
      {"up at the wire stays", {kP, kUp}, ExtraItem::Wire},
      {"an inductance wanted", Joined(kToTheTarget, std::vector{kDown}), ExtraItem::TargetInductance},
      {"then what is free", Joined(kToTheTarget, std::vector{kDown, kDown}), ExtraItem::Free},
      {"down at the end stays", Joined(kToTheTarget, Repeated(kDown, 4)), ExtraItem::Free},
      {"a band's two ends", Joined(kToTheTarget, std::vector{kPlus, kDown, kDown}), ExtraItem::BandHigh},
      {"back up from what is free to the band", Joined(kToTheTarget, std::vector{kPlus, kDown, kDown, kDown, kUp}),
       ExtraItem::BandHigh},
  };
  for (const Case& c : cases) {
    PanelRun run;
    run.Press(c.keys);
    EXPECT_EQ(run.page().Selected, c.selected) << c.reason;
  }
}

// A move of the selection redraws no figure, as none depends on it; what it leaves is the page
// as a full redraw shows it (P twice), the message gone.
TEST(SecondPage, AMoveOfTheSelectionLeavesThePageAsAFullRedrawWould) {
  struct Case {
    const char* reason;
    std::optional<std::string_view> param;
    std::optional<std::string_view> secondPage;
    std::vector<KeyEvent> keys;
  };
  const Case cases[] = {
      {"down from the wire, no message", std::nullopt, std::nullopt, {kP, kDown}},
      {"up from the target after a design found", std::nullopt, std::nullopt, Joined(kToTheTarget, std::vector{kEnter, kUp})},
      {"down after no design, in the warning colours", kWideCapacitor, kTooWideABand,
       Joined(kToTheTarget, std::vector{kEnter, kDown})},
      {"down after the word on a file it could not take", kSmallCoil, std::string_view("1,40,1,1,0,0,1,10,3.5,3.8,1"),
       {kP, kDown}},
      {"onto a band's upper end", kCrowdedCoil, kThickWire, Joined(kToTheTarget, std::vector{kPlus, kDown, kDown})},
  };
  for (const Case& c : cases) {
    const Screen moved = PanelRun(c.param, c.secondPage).Press(c.keys);
    EXPECT_EQ(moved, PanelRun(c.param, c.secondPage).Press(Joined(c.keys, std::vector{kP, kP}))) << c.reason;
  }
}

TEST(SecondPage, KeysWithoutACommandThereChangeNothing) {
  const Screen shown = ScreenAfterKeys({kP});
  // Enter away from the target, F and N (their marks are on the first page), a digit.
  for (const KeyEvent key : {kEnter, kF, kN, kDigit1, kLetterA}) {
    EXPECT_EQ(ScreenAfterKeys({kP, key}), shown) << int{key.Character};
  }
  PanelRun run;
  run.Press({kP, kF, kN, kP});
  EXPECT_FALSE(run.design().FixedSpacing);
  EXPECT_FALSE(run.app.Panel().Accuracy.On());
}

TEST(SecondPage, TheDesignFoundIsTheFirstPagesFromThenOn) {
  PanelRun run;
  const Screen& firstPage = run.Press(Joined(kToTheTarget, std::vector{kEnter, kP}));
  EXPECT_NEAR(run.design().Turns(), 7.004, 0.001) << "10 uH with the turns free";
  EXPECT_EQ(run.design().CoilLength(), 300.0f);
  EXPECT_EQ(run.design().FormerDiameter(), 300.0f);
  EXPECT_EQ(test::RowText(firstPage, 8, 53, 58), "   7.0");
  EXPECT_TRUE(run.design().Selects(Item::FormerDiameter));
}

TEST(SecondPage, CloseWoundNeedsTheWire) {
  PanelRun run;
  const Screen& screen = run.Press(Joined(kToTheTarget, std::vector{kDown, kDown, kPlus, kEnter}));
  EXPECT_EQ(run.page().Inputs[ExtraItem::Free], static_cast<float>(FreeChoice::kCloseWound));
  EXPECT_EQ(test::RowText(screen, 23, 2, 72), "Nessun progetto: per le spire serrate serve il diametro del filo.      ");
  EXPECT_EQ(run.design().Turns(), 30.0f) << "nothing changed";
}

// A capacitor that would tune the coil to half its self-resonance or beyond is said on both
// pages, the N line's label and the second page's warning, by one rule; the small coil's 10 pF
// tune it to less than a third of its self-resonance, and neither says anything.
TEST(SecondPage, ATuningRangeThatReachesTheSelfResonanceIsShownOnBothPages) {
  struct Case {
    std::optional<std::string_view> param;
    bool reaches;
  };
  for (const Case c : {Case{kReachingItsSelfResonance, true}, Case{std::nullopt, true}, Case{kSmallCoil, false}}) {
    PanelRun first(c.param);
    const Screen line = first.Press({kN});
    EXPECT_EQ(test::RowText(line, 22, 59, 64) == "VICINA", c.reaches) << test::RowText(line, 22);
    PanelRun second(c.param);
    const Screen page = second.Press({kP});
    EXPECT_EQ(test::RowText(page, 22, 4, 35) == "accordo oltre metà autorisonanza", c.reaches) << test::RowText(page, 22);
  }
}

TEST(SecondPage, AFailureWhileItIsShownBringsTheFirstPageBackWithItsInputsKept) {
  PanelRun run;
  run.script.SetCommandAction([](std::string_view) { return CommandOutcome::kCannotStart; });
  run.Press({kPlus, kP, kPlus, kH});
  EXPECT_FALSE(run.page().Shown);
  EXPECT_EQ(run.design().Persistent(), kDefaultParams) << "the recovery's defaults";
  EXPECT_EQ(run.page().Inputs[ExtraItem::Wire], 0.05f);
  EXPECT_EQ(run.script.LastFrame(), ScreenAfterKeys({}));
}

TEST(SecondPage, EscOnItEndsTheProgramAsOnTheFirst) {
  test::ScriptedRun run;
  run.Platform.PressModifierLater(std::chrono::milliseconds(10));
  run.Platform.TypeKeys({kP, kEsc});
  EXPECT_EQ(run.Run(), 0);
  for (int row = 1; row <= kScreenRows; ++row) ASSERT_EQ(test::RowText(run.Platform.LastFrame(), row), std::string(80, ' '));
}

}  // namespace
}  // namespace kalvor
