/*
 * Checks where the 80 by 25 panel goes in a console window and what is said when the window is too
 * small for it. Window sizes from a table go through PlacePanel, and the lines of
 * SmallWindowNotice are checked for wording, wrapping and cutting.
 */
#include "base/panel_placement.hpp"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

struct PlacementCase {
  int Rows, Columns;
  // Whether the panel fits, then its top row and left column: 50 rows by 200 columns give (50 -
  // 25) / 2 = 12, the half dropped, and (200 - 80) / 2 = 60.
  PanelPlacement Expected;
  const char* Reason;
};

constexpr PlacementCase kPlacements[] = {
    {25, 80, {true, 0, 0}, "exactly the panel's size"},
    {50, 200, {true, 12, 60}, "centred both ways"},
    {30, 120, {true, 2, 20}, "Windows 10's default console"},
    {26, 81, {true, 0, 0}, "an odd spare row or column goes below or right"},
    {24, 80, {false, 0, 0}, "one row short"},
    {25, 79, {false, 0, 0}, "one column short"},
};

TEST(PlacePanelTest, CentresWhereThereIsRoomOnly) {
  for (const PlacementCase& c : kPlacements) EXPECT_EQ(PlacePanel(c.Rows, c.Columns), c.Expected) << c.Reason;
}

TEST(SmallWindowNoticeTest, NamesTheSizeNeededAndTheWayOut) {
  const std::vector<std::string> wide = SmallWindowNotice(20, 60);
  const std::vector<std::string> expected = {"Finestra troppo piccola:", "servono almeno 80 x 25 caratteri",
                                             "(ora 60 x 20)", "Esc per uscire"};
  EXPECT_EQ(wide, expected);
}

TEST(SmallWindowNoticeTest, WrapsToTheWidthAndCutsOnlyWhatCannotFit) {
  const std::vector<std::string> narrow = SmallWindowNotice(10, 20);
  for (const std::string& line : narrow) EXPECT_LE(line.size(), 20u) << line;
  // The full first sentence has 24 characters, so at a width of 20 its last word moves to the next
  // line.
  EXPECT_EQ(narrow.front(), "Finestra troppo");
  EXPECT_EQ(SmallWindowNotice(10, 4).front(), "Fine") << "a word wider than the window is cut";
  EXPECT_TRUE(SmallWindowNotice(10, 0).empty());
}

}  // namespace
}  // namespace kalvor
