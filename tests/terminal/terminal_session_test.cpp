// The real terminal session's side of what the terminal can do: the synchronized-output
// question and its answer, the small-window notice that lets no key act unseen, and keys typed
// ahead in bulk, read a bounded piece at a time.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>

#include "support/pseudo_terminal.hpp"
#include "support/pty_platform.hpp"
#include "terminal/terminal_platform.hpp"

namespace kalvor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPlainTerminalAnswer = "\x1b[?1;2c";

Screen Filled(char character) {
  Screen screen;
  for (Cell& cell : screen.Cells) cell = Cell{static_cast<std::uint8_t>(character), Attribute::Of(1, 7)};
  return screen;
}

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.Ok()); }

  std::unique_ptr<TerminalPlatform> Open(int rows = 25, int columns = 80) { return test::OpenOnPty(pty_, rows, columns); }

  // Draws `screen` (a short pause does) and what the terminal got, up to `until`.
  std::string DrawAndRead(TerminalPlatform& platform, const Screen& screen, std::string_view until) {
    platform.Present(screen);
    EXPECT_FALSE(platform.WaitForKeyPress(1ms));
    return pty_.ReadUntil(until);
  }

  test::PseudoTerminal pty_;
};

TEST_F(TerminalSessionTest, AsksForSynchronizedOutputBeforeTheDeviceAttributes) {
  auto platform = Open();
  ASSERT_NE(platform, nullptr);
  const std::string start = pty_.ReadUntil("\x1b[c");
  const std::size_t question = start.find("\x1b[?2026$p");
  ASSERT_NE(question, std::string::npos) << "asked at start";
  EXPECT_LT(question, start.find("\x1b[c")) << "answered before the reply that ends the negotiation";
}

struct AnswerCase {
  const char* Answer;  // the terminal's reply to the mode request, if any
  bool Wrapped;
  const char* Reason;
};

constexpr AnswerCase kAnswers[] = {
    {"\x1b[?2026;2$y", true, "known and reset: the terminal has it"},
    {"\x1b[?2026;1$y", true, "known and set"},
    {"\x1b[?2026;0$y", false, "not recognised"},
    {"\x1b[?2026;4$y", false, "permanently reset"},
    {"\x1b[?2027;2$y", false, "an answer about another mode"},
    {"", false, "no answer at all"},
};

TEST_F(TerminalSessionTest, WrapsFramesInSynchronizedUpdatesOnlyWhereTheTerminalHasThem) {
  for (const AnswerCase& c : kAnswers) {
    auto platform = Open();
    ASSERT_NE(platform, nullptr);
    pty_.ReadUntil("\x1b[c");
    pty_.Type(c.Answer);
    pty_.Type(kPlainTerminalAnswer);
    // Frames drawn before the answer has come are sent plain; this one comes after it.
    ASSERT_TRUE(pty_.WaitTyped());
    const std::string frame = DrawAndRead(*platform, Filled('s'), "ssss");
    EXPECT_EQ(frame.find("\x1b[?2026h") != std::string::npos, c.Wrapped) << c.Reason;
    if (c.Wrapped) {
      const std::string rest = frame + pty_.ReadUntil("\x1b[?2026l", 500ms);
      EXPECT_NE(rest.find("\x1b[?2026l"), std::string::npos) << c.Reason;
    }
    platform->Restore();
    pty_.ReadAvailable();
  }
}

TEST_F(TerminalSessionTest, UnderTheNoticeOnlyEscActsAndPausesKeepTheirTime) {
  auto platform = Open(20, 60);
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  platform->Present(Filled('n'));
  pty_.Type("+n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform->WaitForKeyPress(200ms)) << "a key under the notice ends no pause";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_NE(pty_.ReadUntil("Esc per uscire").find("Finestra troppo piccola"), std::string::npos);

  pty_.Type("ab\x1b");
  const KeyEvent key = platform->ReadKey().Key;
  EXPECT_EQ(key.ScanCode, scan::kEsc) << "the keys before Esc were dropped unread";
}

TEST_F(TerminalSessionTest, AFloodOfTypedAheadKeysComesThroughWholeAndInOrder) {
  auto platform = Open();
  ASSERT_NE(platform, nullptr);
  pty_.Type(kPlainTerminalAnswer);
  // Three-byte cursor keys with letters between, so that the bounded reads cut sequences at
  // every possible place: none may be lost, split into other keys or taken for Esc.
  std::string typed;
  for (int i = 0; i < 700; ++i) typed += i % 2 ? "\x1b[A" : "k";
  pty_.Type(typed);
  ASSERT_TRUE(pty_.WaitTyped());
  platform->Present(Filled(' '));
  for (int i = 0; i < 700; ++i) {
    const KeyEvent key = platform->ReadKey().Key;
    if (i % 2) {
      ASSERT_EQ(key.ScanCode, scan::kUp) << "key " << i;
    } else {
      ASSERT_EQ(key.Character, 'k') << "key " << i;
    }
  }
  pty_.Type("z");
  EXPECT_EQ(platform->ReadKey().Key.Character, 'z');
}

}  // namespace
}  // namespace kalvor
