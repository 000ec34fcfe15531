// kalvor2 on a pseudo-terminal whose other end the test plays: a terminal that speaks the
// kitty keyboard protocol, and one that does not. With the protocol a bare Shift ends the
// splash, Ctrl+M saves and the keyboard mode is popped on the way out; without it nothing of
// the protocol is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr std::string_view kQuery = "\x1b[?u";
constexpr std::string_view kAttributesRequest = "\x1b[c";
constexpr std::string_view kPush = "\x1b[>31u";
constexpr std::string_view kPop = "\x1b[<u";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

// Texts of the splash and of the panel's frame.
constexpr std::string_view kSplash = "Si declina";
constexpr std::string_view kPanel = "Picofarad";

// What such a terminal sends for these keys: press and release, with their modifiers.
constexpr std::string_view kShiftPressAndRelease = "\x1b[57441;2u\x1b[57441;1:3u";
constexpr std::string_view kCtrlMPressAndRelease = "\x1b[109;5u\x1b[109;5:3u";
constexpr std::string_view kEscPress = "\x1b[27u";

std::unique_ptr<PtyChild> StartInScratchDirectory(const TemporaryDirectory& dir) {
  ChildOptions options;
  options.WorkingDirectory = dir.Path();
  options.SetEnvironment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};
  options.UnsetEnvironment = {"COMSPEC"};
  return PtyChild::Start({KALVOR_BINARY}, options);
}

TEST(KittyProtocol, BareShiftEndsTheSplashCtrlMSavesAndTheModeIsPoppedOnExit) {
  TemporaryDirectory dir;
  const fs::path saved = dir.Path() / "PARAM.DAT";
  auto child = StartInScratchDirectory(dir);

  ASSERT_TRUE(child->WaitForOutput(kQuery)) << "the program asks whether the protocol is spoken";
  ASSERT_TRUE(child->WaitForOutput(kAttributesRequest));
  child->Type("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(child->WaitForOutput(kPush)) << "a yes is answered with the push of the flags";

  ASSERT_TRUE(child->WaitForOutput(kSplash));
  const Clock::time_point splashSeen = Clock::now();
  child->Type(kShiftPressAndRelease);
  ASSERT_TRUE(child->WaitForOutput(kPanel, seconds(10)));
  // The splash would last 5 s on its own; well before that means the press ended it.
  EXPECT_LT(Clock::now() - splashSeen, seconds(3)) << "the bare Shift did not end the splash";
  EXPECT_FALSE(fs::exists(saved)) << "the bare Shift gave no key and ran no command";

  child->ClearOutput();
  child->Type(kCtrlMPressAndRelease);
  ASSERT_TRUE(child->WaitForOutput("MEMORIZZATO")) << "Ctrl+M saves\n" << child->Output();
  EXPECT_EQ(ReadWholeFile(saved), " 300 \r\n 30 \r\n 300 \r\n 10 \r\n 10 \r\n");

  // Esc during the confirmation ends it early and then leaves the program.
  child->ClearOutput();
  child->Type(kEscPress);
  ASSERT_EQ(child->WaitForExit(seconds(10)), 0);
  const std::string& tail = child->Output();
  const std::size_t pop = tail.find(kPop);
  ASSERT_NE(pop, std::string::npos) << "the keyboard mode is popped on the way out";
  // The terminal keeps one stack of modes per screen: the pop belongs to the alternate one.
  const std::size_t leave = tail.find(kLeaveAlternateScreen);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(pop, leave) << "popped after leaving the alternate screen, on the wrong stack";
  EXPECT_TRUE(child->IsCooked());
}

TEST(KittyProtocol, ATerminalWithoutItGetsNoneOfItsSequences) {
  TemporaryDirectory dir;
  auto child = StartInScratchDirectory(dir);

  ASSERT_TRUE(child->WaitForOutput(kAttributesRequest));
  child->Type("\x1b[?1;2c");  // a VT100-class answer and no kitty flags: neither protocol is asked for
  ASSERT_TRUE(child->WaitForOutput(kSplash));
  child->Type("q");  // ends the splash; Q only recomputes
  ASSERT_TRUE(child->WaitForOutput(kPanel, seconds(10)));

  child->Type("\x1b");  // a lone Esc, told from a sequence by the time-out
  ASSERT_EQ(child->WaitForExit(seconds(10)), 0);
  EXPECT_EQ(child->Output().find(kPush), std::string::npos);
  EXPECT_EQ(child->Output().find(kPop), std::string::npos);
  EXPECT_EQ(child->Output().find("\x1b[>4;2m"), std::string::npos);
}

}  // namespace
}  // namespace kalvor::test
