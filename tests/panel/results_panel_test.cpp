// The results at their cells: masks, unit texts and labels that follow the numbers, the
// places that an absent result blanks or keeps, and the overlaps the drawing order settles.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "panel/results_panel.hpp"
#include "support/drawn_panel.hpp"
#include "support/screen_cells.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using test::ColouredAs;
using test::DrawnPanel;
using test::ShowsAt;

// The first argument is the text colour and the second the background, so (1, 7) is blue on light
// grey and (7, 0) is light grey on black.
constexpr Attribute kNumber = Attribute::Of(1, 7);
constexpr Attribute kLabel = Attribute::Of(0, 7);
constexpr Attribute kUnit = Attribute::Of(10, 0);
constexpr Attribute kLoop = Attribute::Of(7, 0);

// Works on a copy of the defaults, so every other value stays at its default and kDefaultParams is
// never changed.
SavedParams With(Item item, float value) {
  SavedParams params = kDefaultParams;
  params[item] = value;
  return params;
}

// Row `row` of both screens, glyphs and colours, from `first` to `last`.
bool SameCells(const Screen& a, const Screen& b, int row, int first = 1, int last = kScreenColumns) {
  // Both ends are inclusive and columns count from 1. The comparison stops at the first differing
  // cell, and a range with `first` beyond `last` counts as equal.
  for (int column = first; column <= last; ++column) {
    if (a.At(row, column) != b.At(row, column)) return false;
  }
  return true;
}

TEST(ShowResults, DefaultDesignAtItsCells) {
  DrawnPanel panel;
  const Screen& s = panel.ModelScreen();

  EXPECT_TRUE(ShowsAt(s, 4, 30, "    lunghezza  filo   28.28 mt ", kNumber)) << "28.28 in cells 52-56";

  EXPECT_TRUE(ShowsAt(s, 5, 1, " Ant. a telaio quadrato: lato =  26.6           Diagonale cm  37.59 ", kLoop));
  EXPECT_TRUE(ShowsAt(s, 5, 69, std::string(12, ' '), kLoop)) << "the line runs on to column 80";

  EXPECT_TRUE(ShowsAt(s, 6, 30, "    lunghezza  Bobina   300 mm ", kNumber));
  // The spacing is the coil length over the turns: 300 mm / 30 = 10.00 mm.
  EXPECT_TRUE(ShowsAt(s, 6, 60, " spaziatura 10.00 mm", kNumber)) << "one blank between mm and spaziatura";
  EXPECT_TRUE(ShowsAt(s, 7, 61, std::string(16, ' '), kLabel)) << "the indicator place";

  EXPECT_TRUE(ShowsAt(s, 18, 33, "    186.207 ", kNumber));
  EXPECT_TRUE(ShowsAt(s, 18, 45, "µH", kUnit));

  // The two rows agree because CapMin and CapMax have the same default, 10. Tests that need to
  // tell the rows apart change one of the two.
  for (const auto& [row, unit] : {std::pair{20, "Mhz min "}, std::pair{21, "Mhz max "}}) {
    EXPECT_TRUE(ShowsAt(s, row, 1, " 4,317.383 ", kNumber));
    // The label has 24 characters, so from cell 12 it ends in cell 35. That is also the first cell
    // of the ten-cell frequency field (35 to 44), so the colon covers the field's leading place
    // and the visible number starts in cell 36.
    EXPECT_TRUE(ShowsAt(s, row, 12, "Reatt. Cond. e bobina a:", kLabel)) << "its colon in cell 35";
    EXPECT_TRUE(ShowsAt(s, row, 36, "   3.688 ", kNumber));
    EXPECT_TRUE(ShowsAt(s, row, 45, unit, kUnit));
    EXPECT_TRUE(ShowsAt(s, row, 53, " «", kNumber)) << "the arrow of the frame right after the unit";
  }
}

TEST(ShowResults, AbsentFrequencyBlanksItsPlaceAndTheReactancesStay) {
  // A frequency disappears after the panel showed it: the reactance texts are not rewritten.
  DrawnPanel capMin;
  // Has to be a copy taken before the redraw, because Recompute draws over the same panel's
  // screen. It also serves as the reference for the second panel below, which starts from the same
  // defaults.
  const Screen before = capMin.ModelScreen();
  capMin.Design().CapMin() = 0;
  capMin.Recompute();
  const Screen& s = capMin.ModelScreen();
  // The 17 cells are the ten of the frequency field, 35 to 44, and the seven of "Mhz max", 45 to
  // 51.
  EXPECT_TRUE(ShowsAt(s, 21, 35, std::string(17, ' '), kNumber)) << "the colon of the old label goes too";
  EXPECT_TRUE(SameCells(s, before, 21, 1, 34)) << "|" << test::RowText(s, 21) << "|";
  EXPECT_TRUE(SameCells(s, before, 20)) << "row 20 is written as before";

  DrawnPanel capMax;
  // The two capacitances do not behave alike. Without CapMin, row 20 is still written in full, but
  // without CapMax neither row gets its reactance text and label again. Row 21 then loses its
  // colon to the first cell of its own frequency field.
  capMax.Design().CapMax() = 0;
  capMax.Recompute();
  const Screen& t = capMax.ModelScreen();
  EXPECT_TRUE(ShowsAt(t, 20, 35, std::string(17, ' '), kNumber));
  EXPECT_TRUE(SameCells(t, before, 20, 1, 34)) << "|" << test::RowText(t, 20) << "|";
  EXPECT_TRUE(SameCells(t, before, 21, 1, 34)) << "|" << test::RowText(t, 21) << "|";
  EXPECT_TRUE(ShowsAt(t, 21, 35, "    3.688 ", kNumber)) << "the higher frequency is still shown, over the colon";

  // Drawn so from the start, the reactance places stay as the redraw left them: blank.
  DrawnPanel fresh(With(Item::CapMax, 0));
  // With no earlier drawing to show through, cells 1 to 34 are blank here, where the redrawn panel
  // above still shows its old reactance and label.
  EXPECT_TRUE(ShowsAt(fresh.ModelScreen(), 20, 1, std::string(51, ' '), kNumber));
  EXPECT_TRUE(ShowsAt(fresh.ModelScreen(), 21, 1, std::string(34, ' '), kNumber));
  EXPECT_TRUE(ShowsAt(fresh.ModelScreen(), 21, 35, "    3.688 ", kNumber));
}

TEST(ShowResults, HintForATooSmallSpacingTakesTheColoursLeftByTheReactances) {
  SavedParams tight = With(Item::CoilLength, 2);  // 0.0667 mm a turn
  DrawnPanel withLabel(tight);
  // The text runs over two colour stretches, so only its characters are compared here and the
  // colours are checked separately below. The hint itself fills cells 61 to 79, which leaves cell
  // 80 in the panel's own colours.
  EXPECT_TRUE(ShowsAt(withLabel.ModelScreen(), 6, 30, "    lunghezza  Bobina     2 mm   allungare bobina ",
                      std::nullopt));
  EXPECT_TRUE(ColouredAs(withLabel.ModelScreen(), 6, 61, 79, kLabel));
  EXPECT_TRUE(ColouredAs(withLabel.ModelScreen(), 6, 30, 60, kNumber));
  EXPECT_TRUE(ShowsAt(withLabel.ModelScreen(), 6, 80, " ", kNumber));

  tight[Item::CapMax] = 0;
  DrawnPanel withoutLabel(tight);
  // Without CapMax no reactance label is drawn, so its colours are never set and the hint appears
  // in those of the numbers.
  EXPECT_TRUE(ShowsAt(withoutLabel.ModelScreen(), 6, 61, "  allungare bobina ", kNumber));
}

TEST(ShowResults, SwitchingBetweenSpacingAndHintLeavesNoTrace) {
  const DrawnPanel spacing;
  const DrawnPanel hint(With(Item::CoilLength, 2));

  // One panel is taken to the hint and back, and each time row 6 must equal that of a panel drawn
  // directly in that state. A cell left over from the longer or differently coloured text would
  // show as a difference.
  DrawnPanel toHint;
  toHint.Design().CoilLength() = 2;
  toHint.Recompute();
  EXPECT_TRUE(SameCells(toHint.ModelScreen(), hint.ModelScreen(), 6)) << test::RowText(toHint.ModelScreen(), 6);

  toHint.Design().CoilLength() = 300;
  toHint.Recompute();
  EXPECT_TRUE(SameCells(toHint.ModelScreen(), spacing.ModelScreen(), 6)) << test::RowText(toHint.ModelScreen(), 6);
}

TEST(ShowResults, SpacingAtExactlyItsBoundIsShownAsANumber) {
  SavedParams params = kDefaultParams;
  params[Item::CoilLength] = 1;
  params[Item::Turns] = 10;
  // 1 mm over 10 turns is 0.10 mm, which still counts as wide enough; only a smaller spacing, such
  // as the 0.0667 mm above, brings the hint.
  DrawnPanel panel(params);
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 6, 60, " spaziatura  0.10 mm", kNumber)) << "0.10 in cells 73-76";
}

TEST(ShowResults, ASpacingOf100MmOrMoreWrapsItsLastLetterOntoRow7) {
  // 3000 mm over 30 turns, where Page Down on the length stops with the default diameter.
  DrawnPanel panel(With(Item::CoilLength, 3000));
  const Screen& s = panel.ModelScreen();
  // The usual text takes 20 cells, 60 to 79. 100.00 is one digit too wide for its field and gets a
  // leading %, which makes 22 cells, so the final m falls one cell past column 80.
  EXPECT_TRUE(ShowsAt(s, 6, 60, " spaziatura %100.00 m", kNumber)) << "|" << test::RowText(s, 6) << "|";
  EXPECT_TRUE(ShowsAt(s, 7, 1, "m ", kNumber)) << "a masked text wraps by the wrap rule alone";
  EXPECT_TRUE(ShowsAt(s, 8, 1, std::string(26, ' '), kNumber)) << "and its line end goes one row further only";
}

TEST(ShowResults, LoopAntennaFromADiameterOf250) {
  // The limit of 250 is inclusive: 249.5 leaves row 5 blank, while exactly 250 shows the loop
  // line.
  DrawnPanel below(With(Item::FormerDiameter, 249.5f));
  EXPECT_TRUE(ShowsAt(below.ModelScreen(), 5, 1, std::string(80, ' '), kNumber));

  DrawnPanel at(With(Item::FormerDiameter, 250));
  EXPECT_TRUE(ShowsAt(at.ModelScreen(), 5, 1,
                      " Ant. a telaio quadrato: lato =  22.2           Diagonale cm  31.32             ", kLoop));

  // Leaving the loop range blanks the whole row in the panel's colours.
  at.Design().FormerDiameter() = 249.5f;
  at.Recompute();
  EXPECT_TRUE(SameCells(at.ModelScreen(), below.ModelScreen(), 5));
}

// The two loop numbers in their wider forms: the closing blanks shrink by the extra width and
// the row still ends in column 80. Neither form is more than 5 wider than its field, so the
// texts cannot reach column 80 and row 6 is never touched.
struct LoopCase {
  float Diameter;
  // Blanks that fill up the row after the text's own closing blank, which is not counted here.
  int Blanks;
  const char* Why;
};

// GoogleTest finds this overload by argument-dependent lookup and names the case by its reason in
// its output instead of dumping its bytes.
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.Why; }

class LoopWidth : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopWidth, ClosingBlanksFillTheRowToColumn80) {
  const LoopCase& c = GetParam();
  DrawnPanel panel(With(Item::FormerDiameter, c.Diameter));
  const Screen& s = panel.ModelScreen();
  // The column of the text's own closing blank. For 300 it is 80 - 12 = 68, so the last digit
  // stands in 67 and blanks fill 68 to 80.
  const int lastText = kScreenColumns - c.Blanks;
  // Together with the next check this fixes the exact count: too small a Blanks fails here, too
  // large a one fails there.
  EXPECT_NE(s.At(5, lastText - 1).Character, ' ') << c.Why << ": |" << test::RowText(s, 5) << "|";
  EXPECT_TRUE(ShowsAt(s, 5, lastText, std::string(static_cast<std::size_t>(c.Blanks) + 1, ' '), kLoop)) << c.Why;
  EXPECT_TRUE(ColouredAs(s, 5, 1, 80, kLoop)) << c.Why;
  EXPECT_TRUE(ShowsAt(s, 6, 1, std::string(29, ' '), kNumber)) << c.Why;
}

// The blanks follow from 12 less the extra width of both numbers: 12 - (2 + 2) = 8 and 12 - (5 +
// 5) = 2.
INSTANTIATE_TEST_SUITE_P(
    Diameters, LoopWidth,
    ::testing::Values(LoopCase{300, 12, "both numbers fit"},
                      LoopCase{20000, 8, "each number two wider: 1772.5 and 2506.63"},
                      LoopCase{2.5e7f, 2, "each number five wider, the widest either form gets"}));

TEST(ShowResults, WideNumbersPushTheirUnitsAndLabelsRight) {
  // 1,000 turns of 1 mm length on a 1 m former: some 2.2 H and half a megohm.
  SavedParams params{{1, 1000, 1000, 10, 10}};
  DrawnPanel panel(params);
  const Screen& s = panel.ModelScreen();
  EXPECT_EQ(s.At(18, 33).Character, '%');
  EXPECT_TRUE(ShowsAt(s, 18, 48, "µH", kUnit)) << "two cells to the right: |" << test::RowText(s, 18) << "|";
  // Both capacitances are 10, so the rows are alike. The leading % marks a number wider than its
  // mask, and the label after it starts in cell 14 instead of 12.
  for (const int row : {20, 21}) {
    EXPECT_TRUE(ShowsAt(s, row, 1, "%471,", kNumber)) << "|" << test::RowText(s, row) << "|";
    EXPECT_TRUE(ShowsAt(s, row, 14, "Reatt. Cond. e bobina a:", kLabel)) << "|" << test::RowText(s, row) << "|";
  }
}

TEST(ShowResults, ColonHidesTheThousandsDigitOfAFrequency) {
  // A 5.7 nH coil: 2,105 MHz with 1 pF, 666 MHz with 10 pF.
  SavedParams params{{1, 1, 4, 1, 10}};
  DrawnPanel panel(params);
  const Screen& s = panel.ModelScreen();
  EXPECT_TRUE(ShowsAt(s, 21, 12, "Reatt. Cond. e bobina a:", kLabel));
  // The field starts in cell 35 with the 2 of 2,105, and the colon drawn there leaves ",105." to
  // be seen. The number still fits its mask, so the unit stays in cell 45.
  EXPECT_TRUE(ShowsAt(s, 21, 36, ",105.", kNumber)) << "|" << test::RowText(s, 21) << "|";
  EXPECT_TRUE(ShowsAt(s, 21, 45, "Mhz max ", kUnit));
  EXPECT_TRUE(ShowsAt(s, 20, 35, ": 665.", std::nullopt)) << "|" << test::RowText(s, 20) << "|";
}

TEST(ShowResults, MaxFrequencyIsTheOneOfCapMinEvenWhenItIsLower) {
  // The rows are tied to the capacitance fields, not to a comparison of the results. Ten times the
  // default capacitance divides the frequency by the square root of 10, 3.688 / 3.162 = 1.166, and
  // that lower value still stands beside "max".
  DrawnPanel panel(With(Item::CapMin, 100));
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 21, 36, "   1.166 Mhz max ")) << test::RowText(panel.ModelScreen(), 21);
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 20, 36, "   3.688 Mhz min ")) << test::RowText(panel.ModelScreen(), 20);
}

TEST(ShowResults, FixedSpacingIndicatorFollowsTheFlag) {
  DrawnPanel panel(kDefaultParams, true);
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 7, 61, "Spaziatura fissa", Attribute::Of(11, 0)));
  // Clearing the flag shows only after a recalculation, which must overwrite all 16 letters of the
  // indicator with blanks in the label colours.
  panel.Design().FixedSpacing = false;
  panel.Recompute();
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 7, 61, std::string(16, ' '), kLabel));
}

TEST(UpdateResults, AFaultInTheCalculationLeavesTheScreenAsItWas) {
  DrawnPanel panel;
  const Screen before = panel.ModelScreen();
  panel.Design().Turns() = 0;
  // Zero turns make the calculation fail. The comparison that follows covers the whole screen, so
  // it holds only if the calculation finishes before the first cell is drawn; mixing the two would
  // leave a half-updated panel.
  EXPECT_THROW(UpdateResults(panel.Panel), RunTimeError);
  EXPECT_EQ(panel.ModelScreen(), before);
}

}  // namespace
}  // namespace kalvor
