// The value fields and the highlight of the selected item.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "panel/value_fields.hpp"
#include "support/drawn_panel.hpp"
#include "support/screen_cells.hpp"
#include "support/screen_text.hpp"

namespace kalvor {
namespace {

using test::ColouredAs;
using test::DrawnPanel;
using test::ShowsAt;

constexpr Attribute kNormal = Attribute::Of(1, 7);
constexpr Attribute kHighlight = Attribute::Of(0, 3);

// The cells of each item's highlight, by item.
struct Highlight {
  int Row;
  int First;
  int Last;
};
constexpr std::array<Highlight, 6> kHighlights = {{
    {6, 53, 56}, {8, 53, 58}, {11, 53, 58}, {15, 53, 56}, {16, 53, 56}, {18, 54, 56}}};

TEST(DrawValueFields, DefaultValuesWithTheDiameterHighlighted) {
  DrawnPanel panel;
  const Screen& s = panel.ModelScreen();
  EXPECT_TRUE(ShowsAt(s, 6, 53, " 300", kNormal));
  EXPECT_TRUE(ShowsAt(s, 8, 53, "  30.0", kNormal));
  EXPECT_TRUE(ShowsAt(s, 11, 53, " 300.0", kHighlight));
  EXPECT_TRUE(ShowsAt(s, 15, 53, "  10", kNormal));
  EXPECT_TRUE(ShowsAt(s, 16, 53, "  10", kNormal));
  EXPECT_TRUE(ShowsAt(s, 18, 54, " ↓↑ Varia solo Ind.za", kNormal));
  EXPECT_EQ(s.At(18, 55).Character, 25) << "the down arrow is code 25";
  EXPECT_EQ(s.At(18, 56).Character, 24) << "the up arrow is code 24";
  EXPECT_EQ(panel.Console.CurrentColours(), kHighlight) << "left in force for whatever comes next";
}

class SelectedItem : public ::testing::TestWithParam<int> {};

TEST_P(SelectedItem, OnlyItsCellsTurnBlackOnCyanAndItsTextStaysTheSame) {
  const int selection = GetParam();
  DrawnPanel plain;
  plain.Design().Selection = 0;  // no item: nothing highlighted
  DrawValueFields(plain.Console, plain.Design());

  DrawnPanel panel;
  panel.Design().Selection = static_cast<float>(selection);
  DrawValueFields(panel.Console, panel.Design());

  for (int item = 1; item <= kItemCount; ++item) {
    const Highlight& h = kHighlights[static_cast<std::size_t>(item - 1)];
    EXPECT_EQ(test::RowText(panel.ModelScreen(), h.Row, h.First, h.Last),
              test::RowText(plain.ModelScreen(), h.Row, h.First, h.Last))
        << "item " << item;
    EXPECT_TRUE(ColouredAs(panel.ModelScreen(), h.Row, h.First, h.Last, item == selection ? kHighlight : kNormal))
        << "item " << item << " with item " << selection << " selected";
  }
  EXPECT_TRUE(ColouredAs(panel.ModelScreen(), 18, 57, 74, kNormal)) << "the words of item 6 are never highlighted";
  EXPECT_TRUE(ColouredAs(panel.ModelScreen(), 8, 59, 59, kNormal)) << "nor the cell after a field";
}

INSTANTIATE_TEST_SUITE_P(Items, SelectedItem, ::testing::Range(1, kItemCount + 1));

TEST(DrawValueFields, MovingTheSelectionTakesTheHighlightAlong) {
  DrawnPanel panel;
  panel.Design().Selection = 6;
  DrawValueFields(panel.Console, panel.Design());
  panel.Design().Selection = 5;
  DrawValueFields(panel.Console, panel.Design());
  EXPECT_TRUE(ColouredAs(panel.ModelScreen(), 18, 54, 74, kNormal));
  EXPECT_TRUE(ColouredAs(panel.ModelScreen(), 16, 53, 56, kHighlight));
}

TEST(DrawValueFields, AValueTooWideForItsFieldRunsOnToTheRight) {
  DrawnPanel panel;
  panel.Design().Turns() = 12345;
  panel.Design().Selection = 2;
  DrawValueFields(panel.Console, panel.Design());
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 8, 53, "%12345.0", kHighlight)) << test::RowText(panel.ModelScreen(), 8);
  EXPECT_TRUE(ShowsAt(panel.ModelScreen(), 8, 61, "pire", kNormal)) << "it covers the first letter, no more";
}

}  // namespace
}  // namespace kalvor
