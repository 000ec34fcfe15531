// The calculation and the editing keys through the whole program: arithmetic faults reached
// by the keys come back as the default design, the F key locks the pitch, and the inductance
// entry follows the selection onto and off item 6.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "core/coil_calc.hpp"
#include "support/scripted_run.hpp"

namespace kalvor {
namespace {

using namespace test::keys;
using namespace std::chrono_literals;

constexpr float kDefaultInductance = 186.20691f;
constexpr KeyEvent kShiftF{'F', 0x21}, kCtrlF{6, 0x21}, kAltF{0, 0x21};

struct KeyRun {
  KeyEvent Key;
  int Times = 1;
};

std::vector<KeyEvent> Keys(std::initializer_list<KeyRun> runs) {
  std::vector<KeyEvent> keys;
  for (const KeyRun& run : runs) keys.insert(keys.end(), static_cast<std::size_t>(run.Times), run.Key);
  return keys;
}

// The design as the program holds it while it waits for a key, with the virtual time then.
struct Snapshot {
  DesignState Design;
  ScriptedPlatform::Clock Time;
};

bool HoldsTheDefaults(const DesignState& design) { return design.Persistent() == kDefaultParams; }

class CoilCommands : public ::testing::Test {
 protected:
  // Runs the program in an empty directory (so it starts from the defaults), ends the splash
  // at once, then gives it `keys` one at a time. waits[0] is the first panel, waits[k] the
  // design after the k-th key.
  void Play(std::vector<KeyEvent> keys) {
    keys_ = std::move(keys);
    run.Platform.PressModifierLater(10ms);
    run.Platform.SetKeySource([this]() -> std::optional<KeyEvent> {
      waits.push_back({run.App.Panel().Design, run.Platform.Now()});
      if (tamper) tamper(next_, run.App.Panel().Design);
      if (next_ == keys_.size()) return std::nullopt;
      return keys_[next_++];
    });
    ASSERT_FALSE(run.Run().has_value()) << "the program waits for more keys";
    ASSERT_EQ(waits.size(), keys_.size() + 1);
  }

  const DesignState& After(std::size_t key) const { return waits[key].Design; }
  const DesignState& Final() const { return waits.back().Design; }

  test::ScriptedRun run;
  std::vector<Snapshot> waits;
  // Changes the design behind the program's back just before it gets key number `key` (from 0).
  std::function<void(std::size_t key, DesignState&)> tamper;

 private:
  std::vector<KeyEvent> keys_;
  std::size_t next_ = 0;
};

std::vector<KeyEvent> operator+(std::vector<KeyEvent> first, const std::vector<KeyEvent>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Both capacitances brought to 0 from the diameter and back, so that the diameter can pass 0
// without a frequency to divide by zero.
std::vector<KeyEvent> NoCapacitance() { return Keys({{kDown}, {kPageUp}, {kDown}, {kPageUp}, {kUp, 2}}); }

struct FaultCase {
  const char* Reason;
  std::vector<KeyEvent> Keys;  // after F; the last key makes the calculation fail
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Reason; }

class KeyedFault : public CoilCommands, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(KeyedFault, RecoversTheDefaultsWithTheDiameterSelectedAndNoSplash) {
  const FaultCase& c = GetParam();
  const std::vector<KeyEvent> keys = std::vector<KeyEvent>{kF} + c.Keys;
  Play(keys);

  const DesignState& beforeFault = After(keys.size() - 1);
  EXPECT_FALSE(HoldsTheDefaults(beforeFault)) << c.Reason << ": the design had changed before the fault";
  EXPECT_TRUE(beforeFault.FixedSpacing);

  const DesignState& recovered = Final();
  EXPECT_TRUE(HoldsTheDefaults(recovered)) << c.Reason;
  EXPECT_EQ(recovered.Saved, kDefaultParams);
  EXPECT_EQ(recovered.Selection, 3.0f);
  EXPECT_EQ(recovered.InductanceEntry(), kDefaultInductance) << "computed again, not the 1.0 of panel entry";
  EXPECT_FALSE(recovered.FixedSpacing) << "the recovery ends fixed spacing";
  EXPECT_EQ(recovered.PitchRatio, 10.0f);
  EXPECT_TRUE(run.App.Panel().SplashShown);
  EXPECT_EQ(waits.back().Time, waits.front().Time) << "no second splash pause";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KeyedFault,
    ::testing::Values(
        FaultCase{"turns stepped to 0 by the left arrow: the frequency divides by zero",
                  Keys({{kUp}, {kLeft, 60}})},
        FaultCase{"diameter stepped to 0 with capacitance: zero inductance", Keys({{kLeft, 600}})},
        FaultCase{"diameter 0 and the length clamped to 0: 0.45 D + l is 0",
                  NoCapacitance() + Keys({{kLeft, 600}, {kMinus}})},
        FaultCase{"negative diameter, length clamped below zero, then a capacitance: root of a negative",
                  NoCapacitance() + Keys({{kLeft, 602}, {kMinus}, {kDown}, {kPlus}})}));

TEST_F(CoilCommands, DesignBeyondTheSingleRangeOverflowsIntoTheDefaults) {
  // No key reaches such values; a parameter file can. They are put in while the program waits.
  tamper = [](std::size_t key, DesignState& design) {
    if (key == 1) design.Turns() = design.FormerDiameter() = 1e20f;
  };
  Play({kPlus, kQ});
  EXPECT_EQ(After(1).FormerDiameter(), 301.0f);
  EXPECT_TRUE(HoldsTheDefaults(Final())) << "the inductance overflows and the recovery follows";
  EXPECT_EQ(Final().Selection, 3.0f);
}

TEST_F(CoilCommands, FKeyLocksThePitchTheUserSees) {
  Play(Keys({{kUp, 2}, {kPlus, 20}, {kF}, {kDown}, {kPlus}, {kShiftF}, {kPlus}, {kCtrlF}, {kPageDown}, {kAltF},
             {kPlus}}));
  constexpr std::size_t kFirstF = 23;
  ASSERT_EQ(After(kFirstF - 1).CoilLength(), 320.0f);
  EXPECT_FALSE(After(kFirstF - 1).FixedSpacing);

  const float pitch = static_cast<float>(320.0 / 30.0);
  EXPECT_TRUE(After(kFirstF).FixedSpacing);
  EXPECT_EQ(After(kFirstF).PitchRatio, pitch) << "the length over the turns, as a single";
  EXPECT_EQ(After(kFirstF).Selection, 1.0f) << "F does not move the selection";

  EXPECT_EQ(After(kFirstF + 2).Turns(), 31.0f);
  EXPECT_EQ(After(kFirstF + 2).CoilLength(), static_cast<float>(31.0 * pitch)) << "the length follows the turns";

  EXPECT_FALSE(After(kFirstF + 3).FixedSpacing) << "F with Shift toggles it off";
  EXPECT_EQ(After(kFirstF + 4).Turns(), 32.0f);
  EXPECT_EQ(After(kFirstF + 4).CoilLength(), After(kFirstF + 2).CoilLength()) << "the length stays put";

  const float newPitch = static_cast<float>(double{After(kFirstF + 4).CoilLength()} / 32.0);
  EXPECT_TRUE(After(kFirstF + 5).FixedSpacing) << "Ctrl+F sets it again";
  EXPECT_EQ(After(kFirstF + 5).PitchRatio, newPitch) << "with the pitch of that moment";
  EXPECT_EQ(After(kFirstF + 6).CoilLength(), static_cast<float>(42.0 * newPitch));

  EXPECT_FALSE(After(kFirstF + 7).FixedSpacing) << "Alt+F toggles it off";
  EXPECT_EQ(After(kFirstF + 8).CoilLength(), After(kFirstF + 6).CoilLength());
}

TEST_F(CoilCommands, FixedSpacingOutlivesAFullRedrawAndEndsWithAStepOfTheLength) {
  Play(Keys({{kF}, {kH}, {kUp}, {kPlus}, {kUp}, {kLeft}, {kPlus}}));
  EXPECT_TRUE(After(2).FixedSpacing) << "the notes viewer redraws the panel and keeps it";
  EXPECT_EQ(After(2).Selection, 3.0f);
  EXPECT_EQ(After(4).CoilLength(), 310.0f) << "the turns keep the pitch after the redraw";
  EXPECT_TRUE(After(6).FixedSpacing) << "the arrows on the length do nothing";
  EXPECT_FALSE(After(7).FixedSpacing) << "a step of the length ends it";
  EXPECT_EQ(After(7).CoilLength(), 311.0f);
}

TEST_F(CoilCommands, InductanceEntryStartsFromTheComputedValueAndIsReplacedOnLeaving) {
  Play(Keys({{kPlus}, {kDown, 3}, {kPlus}, {kPageUp}, {kUp}}));
  EXPECT_EQ(After(0).InductanceEntry(), kDefaultInductance) << "the first calculation replaces the 1.0";

  DesignState geometry = After(1);
  const float computed = ComputeCoilResults(geometry).Inductance;
  ASSERT_NE(computed, kDefaultInductance) << "the diameter of 301 changes the inductance";

  EXPECT_EQ(After(4).Selection, 6.0f);
  EXPECT_EQ(After(4).InductanceEntry(), computed) << "entry starts from the inductance shown";
  const float stepped = static_cast<float>(double{computed} + double{0.01f});
  EXPECT_EQ(After(5).InductanceEntry(), stepped) << "the calculation keeps the entered value";
  EXPECT_EQ(After(6).InductanceEntry(), static_cast<float>(double{stepped} - 1.0));

  EXPECT_EQ(After(7).Selection, 5.0f);
  EXPECT_EQ(After(7).InductanceEntry(), computed) << "leaving item 6 brings back the computed inductance";
  EXPECT_EQ(Final().FormerDiameter(), 301.0f);
}

}  // namespace
}  // namespace kalvor
