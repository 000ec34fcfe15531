// Replies that a terminal sends in control strings, asked for by another program on the same
// terminal (a shell prompt, a multiplexer, a status line) or arriving late: they reach the
// panel's keyboard, and none of their letters may act.
#include <gtest/gtest.h>

#include "support/golden_screen.hpp"
#include "support/tmux_session.hpp"

namespace kalvor::test {
namespace {

struct Reply {
  const char* Name;
  const char* Bytes;
};

// Each carries letters with commands: M saves, F fixes the spacing, H opens the notes.
constexpr Reply kReplies[] = {
    {"an XTVERSION answer", "\x1bP>|xterm(390)\x1b\\"},
    {"a DECRQSS answer", "\x1bP1$r0m\x1b\\"},
    {"a colour answer", "\x1b]11;rgb:ffff/ffff/fff0\x1b\\"},
    {"a colour answer ended by BEL", "\x1b]10;rgb:0000/0000/ffff\x07"},
    {"a title report", "\x1b]lmy shell\x1b\\"},
};

TEST(TerminalReplies, LeaveThePanelAsItIsAndWriteNoFile) {
  KALVOR_REQUIRE_TMUX();
  TmuxSession tmux;
  const std::optional<Screen> golden = GoldenFirstPanel();
  ASSERT_TRUE(golden.has_value());
  ASSERT_TRUE(tmux.Run({KALVOR_BINARY}));
  ASSERT_TRUE(EndSplash(tmux)) << tmux.CaptureText();
  ASSERT_TRUE(tmux.WaitUntil([&](const TerminalScreen& screen) { return CompareWithModel(screen, *golden).empty(); }));
  for (const Reply& reply : kReplies) {
    tmux.SendText(reply.Bytes);
    // A key behind it shows that the reply has been read: Down and back up moves the
    // selection and returns it, leaving the same screen.
    tmux.SendKeys({"Down"});
    ASSERT_TRUE(tmux.WaitUntil([&](const TerminalScreen& screen) { return !CompareWithModel(screen, *golden).empty(); }))
        << reply.Name << ": the key behind the reply did not act";
    tmux.SendKeys({"Up"});
    tmux.WaitUntil([&](const TerminalScreen& screen) { return CompareWithModel(screen, *golden).empty(); });
    EXPECT_EQ(CompareWithModel(tmux.Settled(), *golden), "") << reply.Name;
    EXPECT_TRUE(std::filesystem::is_empty(tmux.WorkDirectory())) << reply.Name << " wrote a file";
  }
  tmux.SendKeys({"Escape"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(tmux.WorkDirectory() / "PARAM.DAT"));
}

}  // namespace
}  // namespace kalvor::test
