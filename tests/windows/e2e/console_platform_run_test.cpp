// The console platform's own tests, which need a console: run under wine in a tmux pane, whose
// console they write key events into and read cells back from.
#include <gtest/gtest.h>

#include <iostream>

#include "wine_console.hpp"

namespace kalvor::test {
namespace {

TEST(ConsolePlatformTests, PassInAConsole) {
  KALVOR_REQUIRE_TMUX();
  WineConsole console;
  const std::filesystem::path report = console.Work() / "report.xml";
  ASSERT_TRUE(console.Tmux().Run({KALVOR_WINE, KALVOR_CONSOLE_TESTS, "--gtest_output=xml:" + WindowsPath(report)}));
  const std::optional<int> status = console.Tmux().WaitForExit(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << console.Tmux().CaptureText();
  EXPECT_EQ(*status, 0) << ReadFile(report) << console.Tmux().CaptureText();
  const std::string xml = ReadFile(report);
  // The first count of failures is the whole run's.
  const std::size_t failures = xml.find("failures=\"");
  ASSERT_NE(failures, std::string::npos) << xml;
  EXPECT_EQ(xml.compare(failures, 12, "failures=\"0\""), 0) << xml;
  // What wine cannot show is skipped there and said here.
  for (std::size_t at = xml.find("<skipped message=\""); at != std::string::npos; at = xml.find("<skipped message=\"", at + 1)) {
    const std::size_t start = at + 18;
    std::cout << "console platform test skipped under wine: " << xml.substr(start, xml.find('"', start) - start) << "\n";
  }
}

}  // namespace
}  // namespace kalvor::test
