// Saving in a real terminal: a value changed with a key, saved with M and confirmed on the
// screen, is what the next run starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/tmux_session.hpp"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The former diameter's field, row 11, columns 53 to 58.
bool DiameterShows(TmuxSession& tmux, std::string_view text) {
  return tmux.WaitUntil([text](const TerminalScreen& screen) { return screen.RowText(11, 53, 58) == text; });
}

TEST(SaveEndToEnd, ASavedValueIsWhatTheNextRunStartsWith) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession first;
  ASSERT_TRUE(first.Run({KALVOR_BINARY}));
  // Plus ends the splash and is then the first command, on the selected former diameter.
  ASSERT_TRUE(first.WaitForText("Si declina")) << first.CaptureText();
  first.SendKeys({"+"});
  ASSERT_TRUE(DiameterShows(first, " 301.0")) << first.CaptureText();

  first.SendKeys({"m"});
  ASSERT_TRUE(first.WaitForText(" *** MEMORIZZATO *** ")) << first.CaptureText();
  ASSERT_TRUE(first.WaitUntil([](const TerminalScreen& screen) {
    return !screen.Contains("MEMORIZZATO") && screen.RowText(11, 53, 58) == " 301.0";
  })) << "the panel is redrawn after the confirmation\n" << first.CaptureText();
  first.SendKeys({"Escape"});
  ASSERT_EQ(first.WaitForExit(), 0) << first.CaptureText();

  const fs::path saved = first.WorkDirectory() / "PARAM.DAT";
  EXPECT_EQ(ReadFile(saved), " 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(first.WorkDirectory()), fs::directory_iterator()), 1)
      << "no temporary file stays";

  TmuxSession second;
  fs::copy_file(saved, second.WorkDirectory() / "PARAM.DAT");
  ASSERT_TRUE(second.Run({KALVOR_BINARY}));
  ASSERT_TRUE(second.WaitForText("Si declina")) << second.CaptureText();
  second.SendKeys({"q"});  // ends the splash; Q only recomputes
  EXPECT_TRUE(DiameterShows(second, " 301.0")) << second.CaptureText();
  second.SendKeys({"Escape"});
  EXPECT_EQ(second.WaitForExit(), 0) << second.CaptureText();
}

// Under a file-size limit the save's write fails instead of the program being ended by the
// limit's signal: the save says so, the design stays, nothing is left behind.
TEST(SaveEndToEnd, AFileSizeLimitMakesTheSaveFailAndNothingElse) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Run({"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\"", KALVOR_BINARY}));
  ASSERT_TRUE(tmux.WaitForText("Si declina")) << tmux.CaptureText();
  tmux.SendKeys({"+"});
  ASSERT_TRUE(DiameterShows(tmux, " 301.0")) << tmux.CaptureText();

  tmux.SendKeys({"m"});
  ASSERT_TRUE(tmux.WaitForText(" *** NON SALVATO *** ")) << tmux.CaptureText();
  ASSERT_TRUE(tmux.WaitUntil([](const TerminalScreen& screen) {
    return !screen.Contains("NON SALVATO") && screen.RowText(11, 53, 58) == " 301.0";
  })) << "the design stays on the panel\n" << tmux.CaptureText();
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.CaptureText();
  EXPECT_EQ(std::distance(fs::directory_iterator(tmux.WorkDirectory()), fs::directory_iterator()), 0)
      << "no file, temporary or other, stays";
}

}  // namespace
}  // namespace kalvor::test
