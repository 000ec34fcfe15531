// kalvor2 in a real terminal emulator: the keys move the selection, the notes command hands
// the terminal to the command interpreter and takes it back, Esc leaves the terminal as it was
// found, and an altered executable is refused.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "posix_platform/seal.hpp"
#include "support/address_sanitizer.hpp"
#include "support/child_process.hpp"
#include "support/case_runner.hpp"
#include "support/golden_screen.hpp"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view bytes, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, perms);
}

// True when cells `first` to `last` of `row` are black on cyan, the selection highlight.
bool Highlighted(const TerminalScreen& screen, int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    const TerminalCell& cell = screen.At(row, column);
    if (!cell.Written || cell.Foreground != 0 || cell.Background != 3) return false;
  }
  return true;
}

// The selection stands on exactly one of the two items this test moves between.
bool DiameterSelected(const TerminalScreen& s) { return Highlighted(s, 11, 53, 58) && !Highlighted(s, 15, 53, 56); }
bool CapMinSelected(const TerminalScreen& s) { return Highlighted(s, 15, 53, 56) && !Highlighted(s, 11, 53, 58); }

TEST(Terminal, SelectionNotesAndEscLeaveTheTerminalAsItWasFound) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  const fs::path log = tmux.WorkDirectory() / "interpreter.log";
  const fs::path interpreter = tmux.WorkDirectory() / "interpreter";
  // Stands in for the command interpreter: notes how it was called and from where, then reads
  // one line from the terminal, which only works if the terminal was handed over in its
  // normal line mode.
  WriteFile(interpreter,
            "#!/bin/sh\n"
            "{ for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done; printf 'cwd:%s\\n' \"$(pwd -P)\"; } > " +
                ShellQuote(log.string()) +
                "\n"
                "printf 'interpreter waiting\\n'\n"
                "read -r line\n"
                "printf 'line:%s\\n' \"$line\" >> " +
                ShellQuote(log.string()) + "\n",
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  tmux.Environment()["COMSPEC"] = interpreter.string();
  const std::optional<Screen> firstPanel = LoadGolden("defaults");
  ASSERT_TRUE(firstPanel.has_value());
  ASSERT_TRUE(StartPanel(tmux, {KALVOR_BINARY}));
  EXPECT_TRUE(tmux.AlternateScreen());
  EXPECT_FALSE(tmux.CursorVisible());

  tmux.SendKeys({"Down"});
  EXPECT_TRUE(tmux.WaitUntil(CapMinSelected)) << "Down from the former diameter selects the minimum capacitance";
  tmux.SendKeys({"Up"});
  EXPECT_TRUE(tmux.WaitUntil(DiameterSelected)) << "Up brings it back";

  tmux.SendKeys({"Down", "h"});
  ASSERT_TRUE(tmux.WaitForText("interpreter waiting")) << tmux.CaptureText();
  EXPECT_TRUE(tmux.CursorVisible()) << "the interpreter gets a visible cursor";
  EXPECT_EQ(NotCooked(tmux.TerminalModes()), "") << "while the interpreter runs";
  tmux.SendLine("typed at the interpreter");
  EXPECT_TRUE(tmux.WaitUntil([&](const TerminalScreen& s) { return CompareWithModel(s, *firstPanel).empty(); }))
      << "after the notes the panel is drawn again whole, with the former diameter selected\n"
      << CompareWithModel(tmux.Capture(), *firstPanel);
  EXPECT_FALSE(tmux.CursorVisible());
  EXPECT_EQ(ReadWholeFile(log), "arg:-c\narg:lis note.txt\ncwd:" + fs::canonical(tmux.WorkDirectory()).string() +
                               "\nline:typed at the interpreter\n");

  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_EQ(NotGivenBack(tmux), "") << "after Esc";
}

// A command that leaves the terminal in modes of its own: the panel after it must be drawn
// as always, and the shell after the program must get the terminal's usual modes.
TEST(Terminal, ModesACommandLeftOnAreResetBeforeThePanelAndAtTheEnd) {
  KALVOR_REQUIRE_TMUX();
  struct LeftMode {
    const char* Name;
    const char* Format;       // how tmux reports it
    const char* WhilePanel;   // its value while the panel shows
    const char* AfterTheEnd;  // and once the program has ended
  };
  constexpr LeftMode kModes[] = {
      {"insert mode (CSI 4 h) would push the panel's text right", "#{insert_flag}", "0", "0"},
      {"origin mode would move every position into the scroll region", "#{origin_flag}", "0", "0"},
      {"a scroll region of rows 5 to 10, top", "#{scroll_region_upper}", "0", "0"},
      {"a scroll region of rows 5 to 10, bottom", "#{scroll_region_lower}", "24", "24"},
      {"mouse reports would arrive as keys", "#{mouse_any_flag}", "0", "0"},
      {"SGR mouse reports", "#{mouse_sgr_flag}", "0", "0"},
      {"the application keypad", "#{keypad_flag}", "0", "0"},
      {"the application cursor keys", "#{keypad_cursor_flag}", "0", "0"},
      {"autowrap, off for the panel and on for the shell", "#{wrap_flag}", "0", "1"},
      {"the cursor, hidden for the panel and shown for the shell", "#{cursor_flag}", "0", "1"},
  };
  TmuxSession tmux;
  const fs::path interpreter = tmux.WorkDirectory() / "interpreter";
  WriteFile(interpreter,
            "#!/bin/sh\n"
            "printf '\\033[4h\\033[5;10r\\033[?6h\\033[?1003h\\033[?1006h\\033[?1h\\033=\\033[?7l\\033[?25h"
            "\\033[41;33m'\n"
            ": > ran\n",
            fs::perms::owner_all);
  tmux.Environment()["COMSPEC"] = interpreter.string();
  const std::optional<Screen> firstPanel = LoadGolden("defaults");
  ASSERT_TRUE(firstPanel.has_value());
  ASSERT_TRUE(StartPanel(tmux, {KALVOR_BINARY}));

  tmux.SendKeys({"h"});
  // The panel looks the same before the command as after it: what counts is that the command
  // has run, and the modes it left are reset with the panel's redraw, which the pane shows a
  // moment after the command's end.
  ASSERT_TRUE(tmux.WaitUntil([&](const TerminalScreen&) { return fs::exists(tmux.WorkDirectory() / "ran"); }))
      << "the command ran";
  EXPECT_TRUE(tmux.WaitUntil([&](const TerminalScreen& s) {
    if (!CompareWithModel(s, *firstPanel).empty()) return false;
    for (const LeftMode& mode : kModes) {
      if (tmux.Display(mode.Format) != mode.WhilePanel) return false;
    }
    return true;
  })) << "the panel drawn whole and in place after the command\n"
      << CompareWithModel(tmux.Capture(), *firstPanel);
  for (const LeftMode& mode : kModes) EXPECT_EQ(tmux.Display(mode.Format), mode.WhilePanel) << mode.Name;

  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  for (const LeftMode& mode : kModes) EXPECT_EQ(tmux.Display(mode.Format), mode.AfterTheEnd) << mode.Name << ", at the end";
}

// The file offset of a byte that the loader never maps, halfway through the bytes after the
// last loaded segment and before the seal: altering it cannot change what runs before the
// self-check, so only the check can notice it.
std::size_t UnloadedMiddleByte(const std::string& image, std::size_t sealSize) {
  std::size_t loadedEnd = 0;
  Elf64_Ehdr header;
  if (image.size() > sizeof header) {
    std::memcpy(&header, image.data(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr segment;
      const std::size_t at = header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize;
      if (at + sizeof segment > image.size()) break;
      std::memcpy(&segment, image.data() + at, sizeof segment);
      if (segment.p_type == PT_LOAD) loadedEnd = std::max<std::size_t>(loadedEnd, segment.p_offset + segment.p_filesz);
    }
  }
  if (loadedEnd + sealSize >= image.size()) return image.size() / 2;
  return loadedEnd + (image.size() - sealSize - loadedEnd) / 2;
}

TEST(Terminal, AlteredExecutableIsReportedAndEndsWithStatus255) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  std::string image = ReadWholeFile(KALVOR_BINARY);
  ASSERT_GT(image.size(), 4096u);
  image[UnloadedMiddleByte(image, kSealSize)] ^= 0x5A;
  const fs::path copy = tmux.WorkDirectory() / "kalvor2";
  WriteFile(copy, image, fs::perms::owner_all);

  ASSERT_TRUE(tmux.Run({copy.string()}));
  ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system")) << tmux.CaptureText();
  EXPECT_TRUE(tmux.Capture().Contains("Executable integrity check failed in module KALVOR-2 at address "))
      << tmux.CaptureText();
  EXPECT_FALSE(tmux.WaitForExit(std::chrono::milliseconds(300)).has_value()) << "the report waits for a key";

  tmux.SendKeys({"x"});
  EXPECT_EQ(tmux.WaitForExit(), 255);
  EXPECT_EQ(NotGivenBack(tmux), "") << "after the report";
  // The report's message line goes to standard error as well, so it stays on the screen the
  // user gets back.
  EXPECT_TRUE(tmux.Capture().Contains("Executable integrity check failed")) << tmux.CaptureText();
}

// Without /proc the self-check reads the executable by the path it was started with. /proc is
// hidden in a mount namespace of the test's own; where the machine gives none (a chroot), the
// program runs with a preloaded library that refuses to open /proc/self/exe. Not in the
// address sanitizer's build, whose own start-up needs /proc before the program runs at all.
#ifndef KALVOR_ADDRESS_SANITIZER
TEST(Terminal, WithoutProcTheSelfCheckReadsThePathTheProgramWasStartedBy) {
  KALVOR_REQUIRE_TMUX();
  const bool ownNamespace = RunChild({"unshare", "-m", "sh", "-c", "umount -l /proc"}).ExitStatus == 0;
  TmuxSession tmux;
  ASSERT_TRUE(ownNamespace
                  ? tmux.Run({"unshare", "-m", "sh", "-c", "umount -l /proc && exec \"$0\"", KALVOR_BINARY})
                  : tmux.Run({"env", "LD_PRELOAD=" KALVOR_NO_PROC_EXE, KALVOR_BINARY}));
  EXPECT_TRUE(tmux.WaitForText("Si declina")) << "the splash, not a failure report\n" << tmux.CaptureText();
  tmux.SendKeys({"Escape"});
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.CaptureText();
}
#endif

// An intact executable that its user may run but not read (mode 0711, another user's) cannot
// be checked: the report says so, rather than calling it altered, with the same status.
TEST(Terminal, AnUnreadableExecutableIsReportedAsSuchAndEndsWithStatus255) {
  KALVOR_REQUIRE_TMUX();
  if (::geteuid() != 0) GTEST_SKIP() << "running the program as another user needs root";
  TmuxSession tmux;
  fs::permissions(tmux.WorkDirectory(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  const fs::path copy = tmux.WorkDirectory() / "kalvor2";
  WriteFile(copy, ReadWholeFile(KALVOR_BINARY),
            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  ASSERT_TRUE(tmux.Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string()}));
  ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system")) << tmux.CaptureText();
  EXPECT_TRUE(tmux.Capture().Contains("Executable cannot be read for the integrity check")) << tmux.CaptureText();
  EXPECT_FALSE(tmux.Capture().Contains("integrity check failed")) << tmux.CaptureText();
  tmux.SendKeys({"x"});
  EXPECT_EQ(tmux.WaitForExit(), 255);
  EXPECT_FALSE(tmux.AlternateScreen());
}

#ifndef KALVOR_ADDRESS_SANITIZER
// With no descriptor left for the check, the report names that cause, not a file the user may
// not read. (Not under the sanitizers, whose own checks need descriptors the test takes away.)
TEST(Terminal, TheSelfChecksReportNamesTheSystemsReason) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Run({"/bin/sh", "-c", "ulimit -n 5 && exec \"$0\"", KALVOR_BINARY}));
  ASSERT_TRUE(tmux.WaitForText("Hit any key to return to system")) << tmux.CaptureText();
  EXPECT_TRUE(tmux.Capture().Contains("Executable cannot be read for the integrity check: Too many open files"))
      << tmux.CaptureText();
  tmux.SendKeys({"x"});
  EXPECT_EQ(tmux.WaitForExit(), 255);
}
#endif

}  // namespace
}  // namespace kalvor::test
