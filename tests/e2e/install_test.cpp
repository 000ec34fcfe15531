// The installed program as a user runs it: installed (stripped) into a temporary prefix,
// started by its full name in a real terminal emulator, with that prefix's bin not on PATH
// and from a directory outside the prefix that holds no notes, H finds the lis installed
// beside it and shows the installed notes, q brings the panel back; and the
// installed executable passes its own self-check while a copy with one byte changed does not.
#include <gtest/gtest.h>

#include "posix_platform/seal.hpp"
#include "support/child_process.hpp"
#include "support/case_runner.hpp"

namespace kalvor::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Highlighted(const TerminalScreen& screen, int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    const TerminalCell& cell = screen.At(row, column);
    if (!cell.Written || cell.Foreground != 0 || cell.Background != 3) return false;
  }
  return true;
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    KALVOR_REQUIRE_TMUX();
    ChildOptions options;
    options.Timeout = 120s;
    const ChildResult install = RunChild(
        {"cmake", "--install", KALVOR_BUILD_DIR, "--prefix", prefix_.Path().string(), "--strip"}, options);
    ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;
    tmux_.Environment()["PATH"] = kPath;
  }

  static constexpr const char* kPath = "/usr/local/bin:/usr/bin:/bin";

  fs::path Program() const { return prefix_.Path() / "bin/kalvor2"; }

  TemporaryDirectory prefix_;
  TmuxSession tmux_;
};

TEST_F(InstalledProgram, ShowsItsNotesOnHAndComesBackWithTheDiameterSelected) {
  ASSERT_FALSE(fs::exists(tmux_.WorkDirectory() / "note.txt")) << "the notes must come from the installed tree";
  for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    ASSERT_FALSE(fs::exists(fs::path(directory) / "lis")) << "a lis on " << kPath << " would be found first";
  }
  ASSERT_TRUE(StartPanel(tmux_, {Program().string()}));

  // A design of the user's, and the selection moved off the diameter.
  tmux_.SendKeys({"+", "Down"});
  ASSERT_TRUE(tmux_.WaitUntil([](const TerminalScreen& s) {
    return Highlighted(s, 15, 53, 56) && s.RowText(11, 53, 58) == " 301.0";
  })) << tmux_.CaptureText();

  tmux_.SendKeys({"h"});
  ASSERT_TRUE(tmux_.WaitForText("NOTE PER L'USO")) << tmux_.CaptureText();
  EXPECT_TRUE(tmux_.WaitForText("righe 1-")) << "lis's own pager, at the first page\n" << tmux_.CaptureText();
  EXPECT_TRUE(tmux_.Capture().Contains("Calcolatore per bobine cilindriche")) << tmux_.CaptureText();

  tmux_.SendKeys({"q"});
  EXPECT_TRUE(tmux_.WaitUntil([](const TerminalScreen& s) {
    return s.RowText(25).find("H= leggi note") != std::string::npos && !s.Contains("NOTE PER L'USO") &&
           Highlighted(s, 11, 53, 58) && !Highlighted(s, 15, 53, 56) && s.RowText(11, 53, 58) == " 301.0";
  })) << "the whole panel again, the former diameter selected, the design kept\n"
      << tmux_.CaptureText();

  tmux_.SendKeys({"Escape"});
  EXPECT_EQ(tmux_.WaitForExit(), 0);
}

TEST_F(InstalledProgram, PassesItsSelfCheckAndACopyWithAChangedByteDoesNot) {
  ASSERT_TRUE(FileHasValidSeal(Program().string()));
  EXPECT_TRUE(StartPanel(tmux_, {Program().string()}));
  tmux_.SendKeys({"Escape"});
  ASSERT_EQ(tmux_.WaitForExit(), 0);

  // The last byte the seal covers lies in the section headers at the end of the stripped
  // file, which the loader never reads: the copy still runs, so only the self-check can
  // refuse it.
  std::string image = ReadWholeFile(Program());
  image.at(image.size() - kSealSize - 1) ^= 0x01;
  const fs::path copy = tmux_.WorkDirectory() / "kalvor2";
  WriteWholeFile(copy, image);
  fs::permissions(copy, fs::perms::owner_all);

  TmuxSession altered;
  ASSERT_TRUE(altered.Run({copy.string()}));
  ASSERT_TRUE(altered.WaitForText("Hit any key to return to system")) << altered.CaptureText();
  EXPECT_TRUE(altered.Capture().Contains("Executable integrity check failed")) << altered.CaptureText();
  altered.SendKeys({"x"});
  EXPECT_EQ(altered.WaitForExit(), 255);
}

}  // namespace
}  // namespace kalvor::test
