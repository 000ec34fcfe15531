// The first panel of the default design in a real terminal emulator, glyph by glyph and colour
// by colour: it must be the golden screen that the scripted platform is held to, cell for cell,
// in every colour mode the terminal writer has, so the model and the terminal are one.
#include <gtest/gtest.h>

#include "support/golden_screen.hpp"

#include "support/tmux_session.hpp"

namespace kalvor::test {
namespace {

struct ColourModeCase {
  const char* name;
  const char* reason;
  const char* term;
  const char* colorTerm;  // nullptr: not set
  friend void PrintTo(const ColourModeCase& c, std::ostream* os) { *os << c.reason; }
};

class FirstPanel : public ::testing::TestWithParam<ColourModeCase> {};

TEST_P(FirstPanel, IsTheGoldenScreenCellForCell) {
  KALVOR_REQUIRE_TMUX();
  TmuxOptions options;
  options.Term = GetParam().term;
  if (GetParam().colorTerm) options.Environment["COLORTERM"] = GetParam().colorTerm;
  else options.Environment.erase("COLORTERM");
  TmuxSession tmux(options);
  const std::optional<Screen> golden = GoldenFirstPanel();
  ASSERT_TRUE(golden.has_value());

  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(EndSplash(tmux)) << tmux.CaptureText();
  // As tmux shows it on a terminal, once the whole frame has come (it may come in pieces).
  const std::string differences = CompareWithModel(tmux.CaptureThroughClient(), *golden);
  EXPECT_TRUE(differences.empty()) << GetParam().reason << "\n" << differences;
  EXPECT_FALSE(tmux.CursorVisible());
  EXPECT_TRUE(std::filesystem::is_empty(tmux.WorkDirectory())) << "showing the panel writes no file";
}

// Truecolour gives the VGA colours exactly; in the other modes the emulator's colour is
// mapped back to the PC colour it stands for.
INSTANTIATE_TEST_SUITE_P(
    ColourModes, FirstPanel,
    ::testing::Values(ColourModeCase{"TrueColour", "24-bit colour, as COLORTERM offers it", "tmux-256color", "truecolor"},
                      ColourModeCase{"TrueColour24bit", "COLORTERM=24bit means the same", "tmux-256color", "24bit"},
                      ColourModeCase{"Indexed256", "the nearest of 256 colours, as TERM offers them", "tmux-256color", nullptr},
                      ColourModeCase{"Ansi16", "the sixteen ANSI colours of a plain terminal", "screen", nullptr},
                      // A common setting (tmux's default-terminal set to xterm-256color): the
                      // entry declares rep, which tmux keeps for ASCII characters only.
                      ColourModeCase{"XtermInsideTmux", "an xterm TERM inside tmux", "xterm-256color", nullptr},
                      ColourModeCase{"XtermDirectInsideTmux", "xterm-direct inside tmux", "xterm-direct", nullptr},
                      ColourModeCase{"Xterm16InsideTmux", "xterm-16color inside tmux", "xterm-16color", nullptr}),
    [](const auto& each) { return std::string(each.param.name); });

// Cells of the first panel that the layout fixes, checked in the terminal on their own so that
// a fault shared by the model and the terminal writer still shows.
struct ExpectedCells {
  const char* reason;
  int row;
  int first;
  const char* text;  // UTF-8, one glyph per cell from `first` on
  int foreground;
  int background;
};

constexpr ExpectedCells kFirstPanelCells[] = {
    {"title over the rule line", 1, 30, " Kalvor cilindriche ", 11, 1},
    {"rule line left of the title", 1, 1, " ────", 1, 7},
    {"contact line", 3, 30, "  kalvor2@example.org ", 10, 0},
    {"wire length of the defaults", 4, 51, " 28.28 mt", 1, 7},
    {"loop antenna side, light grey on black across the row", 5, 1, " Ant. a telaio quadrato: lato =  26.6", 7, 0},
    {"loop antenna diagonal and the closing blanks", 5, 63, "37.59             ", 7, 0},
    {"coil length, shared with its value field", 6, 34, "lunghezza  Bobina   300 mm ", 1, 7},
    {"turn spacing", 6, 61, "spaziatura 10.00 mm", 1, 7},
    {"indicator place blanked", 7, 61, "                ", 0, 7},
    {"turns field", 8, 53, "  30.0", 1, 7},
    {"the former: solid brown", 10, 27, " ███", 6, 6},
    {"the turns on the former", 10, 31, "│││││││││││", 1, 6},
    {"former diameter, selected", 11, 53, " 300.0", 0, 3},
    {"the capacitor", 15, 36, "┤├", 0, 7},
    {"minimum capacitance field", 15, 53, "  10", 1, 7},
    {"maximum capacitance field", 16, 53, "  10", 1, 7},
    {"inductance", 18, 37, "186.207 ", 1, 7},
    {"its unit", 18, 45, "µH", 10, 0},
    {"inductance-entry line", 18, 54, " ↓↑ Varia solo Ind.za", 1, 7},
    {"reactance at the lowest frequency", 20, 2, "4,317.383 ", 1, 7},
    {"its label, whose colon covers cell 35", 20, 12, "Reatt. Cond. e bobina a:", 0, 7},
    {"lowest frequency", 20, 36, "   3.688 ", 1, 7},
    {"its unit", 20, 45, "Mhz min ", 10, 0},
    {"highest frequency unit", 21, 45, "Mhz max ", 10, 0},
    {"first help bar", 24, 1, " Usa le frecce su e giù per selez.  │ + per aumentare     │ - per diminuire     ", 0, 3},
    {"second help bar", 25, 1, " M memorizza i parametri che verranno ricaricati al riavvio  │ H= leggi note    ", 0, 3},
};

int GlyphCount(std::string_view utf8) {
  int count = 0;
  for (char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

TEST(FirstPanelCells, StandWhereTheLayoutPutsThem) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(EndSplash(tmux)) << tmux.CaptureText();
  const TerminalScreen screen = tmux.Settled();
  for (const ExpectedCells& c : kFirstPanelCells) {
    const int last = c.first + GlyphCount(c.text) - 1;
    const std::string pair = {"0123456789ABCDEF"[c.foreground], "0123456789ABCDEF"[c.background]};
    std::string colours = pair;
    for (int column = c.first + 1; column <= last; ++column) colours += " " + pair;
    EXPECT_EQ(screen.RowText(c.row, c.first, last), c.text) << c.reason << ", row " << c.row;
    EXPECT_EQ(screen.RowColours(c.row, c.first, last), colours) << c.reason << ", row " << c.row;
  }
}

}  // namespace
}  // namespace kalvor::test
