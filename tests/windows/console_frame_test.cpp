// The model screen as console cells: the glyphs in UTF-16, the PC attribute as the console's,
// the panel placed in the window, and only the rows that changed written.
#include <gtest/gtest.h>

#include "windows/console_frame.hpp"

namespace kalvor::windows {
namespace {

TEST(ConsoleCell, IsTheGlyphInUnicodeAndThePcAttributeAsItStands) {
  struct Case {
    const char* Reason;
    Cell Model;
    wchar_t Glyph;
    WORD Attributes;
  };
  const Case cases[] = {
      {"a letter, blue on light grey", Cell{'K', Attribute::Of(1, 7)}, L'K', 0x71},
      {"box drawing, yellow on blue", Cell{0xC9, Attribute::Of(14, 1)}, L'\u2554', 0x1E},
      {"the micro sign, light green on black", Cell{0xE6, Attribute::Of(10, 0)}, L'\u00B5', 0x0A},
      {"the guillemet", Cell{0xAF, Attribute::Of(1, 7)}, L'\u00BB', 0x71},
      {"code 0 shows as a blank", Cell{0, Attribute::Of(0, 3)}, L' ', 0x30},
      {"blink is no bright background on the console", Cell{'x', Attribute::Of(15, 4, true)}, L'x', 0x4F},
  };
  for (const Case& c : cases) {
    const CHAR_INFO cell = ConsoleCell(c.Model);
    EXPECT_EQ(static_cast<unsigned>(cell.Char.UnicodeChar), static_cast<unsigned>(c.Glyph)) << c.Reason;
    EXPECT_EQ(cell.Attributes, c.Attributes) << c.Reason;
  }
}

TEST(ChangedRows, AreTheRowsThatDifferInRunsOfNeighbours) {
  Screen before;
  EXPECT_EQ(ChangedRows(nullptr, before), (std::vector<RowRun>{{0, 25}})) << "nothing shown yet: every row";
  EXPECT_TRUE(ChangedRows(&before, before).empty()) << "nothing changed: nothing written";
  Screen after = before;
  after.At(1, 80).Character = 'a';
  after.At(5, 1).Colours = Attribute::Of(1, 7);
  after.At(6, 40).Character = 'b';
  after.At(25, 3).Character = 'c';
  EXPECT_EQ(ChangedRows(&before, after), (std::vector<RowRun>{{0, 1}, {4, 2}, {24, 1}}));
  after = before;
  after.CursorRow = 10;
  EXPECT_TRUE(ChangedRows(&before, after).empty()) << "the cursor is no cell";
}

}  // namespace
}  // namespace kalvor::windows
