// A long run of random keys, every key the program knows among them: the ones that fail the
// design into the recovery, saves, the notes viewer. After each key the frame must still be a
// sane panel showing the values the program holds. KALVOR_SOAK_KEYS sets the length (a
// million by default), KALVOR_SOAK_SEED the seed; a failure names both.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "base/cp437.hpp"
#include "console/numeric_formats.hpp"
#include "support/screen_text.hpp"
#include "support/scripted_run.hpp"

namespace kalvor {
namespace {

using namespace test::keys;

// The keys with their weights: editing and moving often, saving rarely (each save writes
// the file to disk).
struct WeightedKey {
  KeyEvent Key;
  int Weight;
};
constexpr std::array kKeys = {
    WeightedKey{kUp, 40},        WeightedKey{kDown, 40},     WeightedKey{kLeft, 40},
    WeightedKey{kRight, 40},     WeightedKey{kPageUp, 30},   WeightedKey{kPageDown, 30},
    WeightedKey{kPlus, 60},      WeightedKey{kMinus, 60},    WeightedKey{kKeypadPlus, 10},
    WeightedKey{kKeypadMinus, 10}, WeightedKey{kEnter, 10},  WeightedKey{kQ, 5},
    WeightedKey{kD, 5},          WeightedKey{kF, 10},        WeightedKey{kN, 5},
    WeightedKey{kH, 1},          WeightedKey{kDigit1, 5},    WeightedKey{kLetterA, 5},
    WeightedKey{kCtrlBreak, 2},  WeightedKey{kCtrlH, 1},     WeightedKey{KeyEvent{0, 0x47}, 3},
    WeightedKey{KeyEvent{0, 0x8D}, 3},  // Ctrl+Up: no command
};
constexpr int kSaveOneIn = 20000;

std::string Expected(std::string_view utf8, int width) {
  std::string text = cp437::FromUtf8(utf8);
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

std::string Cells(const Screen& screen, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(screen.At(row, column).Character));
  return text;
}

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kalvor-soak-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

 private:
  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

TEST_F(SoakTest, AMillionRandomKeysLeaveASanePanelAfterEveryKey) {
  const char* seedText = std::getenv("KALVOR_SOAK_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261223u;
  const char* countText = std::getenv("KALVOR_SOAK_KEYS");
  const long keyCount = countText ? std::strtol(countText, nullptr, 10) : 1'000'000;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set KALVOR_SOAK_SEED to replay)");

  std::mt19937 random(seed);
  std::vector<int> weights;
  for (const WeightedKey& key : kKeys) weights.push_back(key.Weight);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> saveDraw(1, kSaveOneIn);

  const std::string helpBar1 =
      Expected(" Usa le frecce su e giù per selez.  │ + per aumentare     │ - per diminuire   ", 80);
  const std::string helpBar2 =
      Expected(" M memorizza i parametri che verranno ricaricati al riavvio  │ H= leggi note ", 80);
  const std::string title = cp437::FromUtf8(" Kalvor cilindriche ");

  test::ScriptedRun run;
  long keysSent = 0;
  std::string problem;
  run.Platform.PressModifierLater(std::chrono::milliseconds(1));
  run.Platform.SetKeySource([&]() -> std::optional<KeyEvent> {
    // The frame the program shows while it waits for this key.
    const Screen& screen = run.Platform.LastFrame();
    const DesignState& design = run.App.Panel().Design;
    if (Cells(screen, 24, 1, 80) != helpBar1) problem = "row 24 lost its help bar";
    else if (Cells(screen, 25, 1, 80) != helpBar2) problem = "row 25 lost its help bar";
    else if (Cells(screen, 1, 30, 49) != title) problem = "row 1 lost its title";
    else if (design.Selection < 1 || design.Selection > 6 || design.Selection != std::nearbyint(design.Selection))
      problem = "selection " + std::to_string(design.Selection);
    else if (screen.CursorRow < 1 || screen.CursorRow > 25 || screen.CursorColumn < 1 || screen.CursorColumn > 81)
      problem = "cursor outside the screen";
    else if (Cells(screen, 6, 53, 56) != FormatMasked(masks::kWhole, design.CoilLength()).substr(0, 4))
      problem = "row 6 does not show the coil length held";
    else if (Cells(screen, 8, 53, 58) != FormatMasked(masks::kOneDecimal, design.Turns()).substr(0, 6))
      problem = "row 8 does not show the turns held";
    else if (Cells(screen, 11, 53, 58) != FormatMasked(masks::kOneDecimal, design.FormerDiameter()).substr(0, 6))
      problem = "row 11 does not show the diameter held";
    else if (Cells(screen, 15, 53, 56) != FormatMasked(masks::kWhole, design.CapMin()).substr(0, 4))
      problem = "row 15 does not show the minimum capacitance held";
    else if (Cells(screen, 16, 53, 56) != FormatMasked(masks::kWhole, design.CapMax()).substr(0, 4))
      problem = "row 16 does not show the maximum capacitance held";
    if (!problem.empty() || keysSent == keyCount) return std::nullopt;
    ++keysSent;
    if (saveDraw(random) == 1) return kM;
    return kKeys[pick(random)].Key;
  });

  EXPECT_FALSE(run.Run().has_value()) << "the program never ends without Esc";
  EXPECT_EQ(problem, "") << "after key " << keysSent << "\n" << test::ScreenText(run.Platform.LastFrame());
  EXPECT_EQ(keysSent, keyCount);
  if (keyCount >= 100'000) {
    EXPECT_TRUE(std::filesystem::exists("PARAM.DAT")) << "the run saved";
    EXPECT_FALSE(run.Platform.CommandsRun().empty()) << "the run opened the notes";
  }
}

}  // namespace
}  // namespace kalvor
