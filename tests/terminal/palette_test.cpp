#include "terminal/palette.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kalvor {
namespace {

struct ModeCase {
  const char* Term;
  const char* ColorTerm;
  ColourMode Expected;
  const char* Reason;
};

constexpr ModeCase kModeCases[] = {
    {"xterm-256color", "truecolor", ColourMode::kTrueColour, "COLORTERM truecolor wins over TERM"},
    {"xterm", "24bit", ColourMode::kTrueColour, "24bit is the other spelling"},
    {"xterm-256color", nullptr, ColourMode::kIndexed256, "256color in TERM"},
    {"tmux-256color", "", ColourMode::kIndexed256, "an empty COLORTERM says nothing"},
    {"xterm", "yes", ColourMode::kAnsi16, "COLORTERM without a depth says nothing"},
    {"linux", nullptr, ColourMode::kAnsi16, "the Linux console has sixteen"},
    {nullptr, nullptr, ColourMode::kAnsi16, "nothing known: the safe choice"},
};

TEST(ColourModeTest, FollowsWhatTheTerminalSays) {
  for (const ModeCase& c : kModeCases) {
    EXPECT_EQ(ColourModeFor(c.Term, c.ColorTerm), c.Expected) << c.Reason;
  }
}

struct HueCase {
  int PcColour;
  const char* Expected;  // as the foreground on black
  const char* Reason;
};

// ANSI numbers its hues red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6; the PC blue 1,
// green 2, cyan 3, red 4, magenta 5, brown 6, with 8 added for the bright ones.
constexpr HueCase kHues[] = {
    {1, "\x1b[0;34;40m", "blue"},
    {3, "\x1b[0;36;40m", "cyan"},
    {4, "\x1b[0;31;40m", "red"},
    {6, "\x1b[0;33;40m", "brown shows as ANSI yellow"},
    {7, "\x1b[0;37;40m", "light grey is ANSI white"},
    {8, "\x1b[0;90;40m", "dark grey is bright black"},
    {13, "\x1b[0;95;40m", "light magenta"},
    {15, "\x1b[0;97;40m", "white is bright white"},
};

TEST(AnsiColourTest, PcHuesTakeTheirAnsiNumbers) {
  for (const HueCase& c : kHues) {
    EXPECT_EQ(SgrFor(Attribute::Of(c.PcColour, 0), ColourMode::kAnsi16), c.Expected) << c.Reason;
  }
}

struct SgrCase {
  Attribute Colours;
  ColourMode Mode;
  const char* Expected;
  const char* Reason;
};

const SgrCase kSgrCases[] = {
    {Attribute::Of(1, 7), ColourMode::kAnsi16, "\x1b[0;34;47m", "the panel's blue on light grey"},
    {Attribute::Of(0, 3), ColourMode::kAnsi16, "\x1b[0;30;46m", "the selection's black on cyan"},
    {Attribute::Of(14, 1), ColourMode::kAnsi16, "\x1b[0;93;44m", "yellow is bright brown, in the 90s"},
    {Attribute::Of(12, 4), ColourMode::kAnsi16, "\x1b[0;91;41m", "light red on red"},
    {Attribute::Of(7, 0, true), ColourMode::kAnsi16, "\x1b[0;37;40;5m", "blink is SGR 5"},
    {Attribute::Of(6, 1), ColourMode::kTrueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;170m", "VGA brown is AA5500"},
    {Attribute::Of(1, 7), ColourMode::kIndexed256, "\x1b[0;38;5;19;48;5;248m", "nearest cube and grey entries"},
};

TEST(SgrTest, SelectsTheWholeAttribute) {
  for (const SgrCase& c : kSgrCases) EXPECT_EQ(SgrFor(c.Colours, c.Mode), c.Expected) << c.Reason;
}

TEST(SgrTest, ChangeSendsOnlyWhatDiffers) {
  struct Case {
    std::optional<Attribute> From;
    Attribute To;
    ColourMode Mode;
    const char* Expected;
    const char* Reason;
  };
  const Case cases[] = {
      {std::nullopt, Attribute::Of(1, 7), ColourMode::kAnsi16, "\x1b[0;34;47m", "unknown: the whole attribute"},
      {Attribute::Of(1, 7), Attribute::Of(1, 7), ColourMode::kAnsi16, "", "nothing differs"},
      {Attribute::Of(1, 7), Attribute::Of(0, 7), ColourMode::kAnsi16, "\x1b[30m", "the foreground alone"},
      {Attribute::Of(1, 7), Attribute::Of(1, 3), ColourMode::kIndexed256, "\x1b[48;5;37m", "the background alone"},
      {Attribute::Of(1, 7), Attribute::Of(10, 0), ColourMode::kTrueColour, "\x1b[38;2;85;255;85;48;2;0;0;0m",
       "both"},
      {Attribute::Of(1, 7, true), Attribute::Of(1, 7), ColourMode::kAnsi16, "\x1b[25m", "blink off"},
      {Attribute::Of(9, 7), Attribute::Of(1, 7), ColourMode::kAnsi16, "\x1b[34m", "bright to normal needs no reset"},
  };
  for (const Case& c : cases) EXPECT_EQ(SgrChange(c.From, c.To, c.Mode), c.Expected) << c.Reason;
}

TEST(Indexed256Test, EachVgaColourTakesItsNearestEntry) {
  // By hand from the xterm cube levels 00 5F 87 AF D7 FF and the greys 08 + 10n.
  constexpr int kExpected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(NearestIndexed256(kVgaPalette[static_cast<std::size_t>(pc)]), kExpected[pc]) << "PC colour " << pc;
  }
}

}  // namespace
}  // namespace kalvor
