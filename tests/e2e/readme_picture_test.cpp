// The README's picture is the program's own screen: docs/panel.svg is what the SVG tool draws
// of the panel after the splash, so a change to the panel or to the drawing shows up here
// until the picture is made again (kalvor2-screen-svg > docs/panel.svg). How browsers draw it
// is the web build's test.
#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

TEST(ReadmePicture, IsThePanelAsTheToolDrawsIt) {
  const ChildResult drawn = RunChild({KALVOR_SCREEN_SVG});
  ASSERT_EQ(drawn.ExitStatus, 0) << drawn.Err;
  EXPECT_TRUE(drawn.Out == ReadWholeFile(std::string(KALVOR_SOURCE_DIR) + "/docs/panel.svg"))
      << "docs/panel.svg is out of date";
  // Every text keeps its blanks by an attribute of its own and places each glyph at its cell.
  EXPECT_EQ(drawn.Out.find("<text x="), std::string::npos);
  EXPECT_EQ(drawn.Out.find("textLength"), std::string::npos);
}

}  // namespace
}  // namespace kalvor::test
