// kalvor2's two options answer before anything touches the terminal, and every other
// argument is refused with one line of usage, as a shell script calling it would expect.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndExitZero) {
  const ChildResult help = RunChild({KALVOR_BINARY, "--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Err, "");
  EXPECT_TRUE(help.Out.starts_with("usage: kalvor2 [--help | --version]\n")) << help.Out;
  for (const char* mentioned : {"PARAM.DAT", "note.txt", "COMSPEC", "kalvor2(1)", "Esc", "kalvor2 calc"}) {
    EXPECT_NE(help.Out.find(mentioned), std::string::npos) << mentioned << " in\n" << help.Out;
  }

  const ChildResult version = RunChild({KALVOR_BINARY, "--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Err, "");
  EXPECT_TRUE(std::regex_match(version.Out, std::regex("kalvor2 [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.Out;
}

TEST(CommandLine, OptionsLeaveTheTerminalAlone) {
  for (const char* option : {"--help", "--version"}) {
    auto run = PtyChild::Start({KALVOR_BINARY, option});
    ASSERT_EQ(run->WaitForExit(), 0) << option;
    EXPECT_EQ(run->Output().find('\x1b'), std::string::npos) << option << ": no escape sequence reached it";
    EXPECT_TRUE(run->IsCooked()) << option;
  }
}

TEST(CommandLine, AnyOtherArgumentGivesOneLineOfUsageAndStatusTwo) {
  const std::vector<std::vector<std::string>> kRefused = {
      {"--bogus"},               // an unknown option
      {"-h"},                    // no short forms
      {"PARAM.DAT"},             // the program takes no file
      {""},                      // an empty argument is still an argument
      {"--help", "--version"},   // one option at a time
      {"--version", "extra"},
  };
  for (const auto& arguments : kRefused) {
    std::vector<std::string> argv{KALVOR_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ChildResult result = RunChild(argv);
    EXPECT_EQ(result.ExitStatus, 2) << arguments.front();
    EXPECT_EQ(result.Out, "") << arguments.front();
    EXPECT_EQ(result.Err, "usage: kalvor2 [--help | --version]\n") << arguments.front();
  }
}

TEST(CommandLine, TheManualPageCarriesTheProgramsVersion) {
  std::ifstream manual(std::string(KALVOR_SOURCE_DIR) + "/docs/kalvor2.1");
  std::string header;
  std::getline(manual, header);
  const std::string version = RunChild({KALVOR_BINARY, "--version"}).Out;
  ASSERT_FALSE(version.empty());
  EXPECT_NE(header.find("\"" + version.substr(0, version.size() - 1) + "\""), std::string::npos)
      << header << " against " << version;
}

TEST(CommandLine, TheManualPageIsCleanRoff) {
  const ChildResult probe = RunChild({"sh", "-c", "command -v groff"});
  if (probe.ExitStatus != 0) GTEST_SKIP() << "groff is not installed";
  const ChildResult lint = RunChild({"groff", "-man", "-ww", "-z", std::string(KALVOR_SOURCE_DIR) + "/docs/kalvor2.1"});
  EXPECT_EQ(lint.ExitStatus, 0);
  EXPECT_EQ(lint.Err, "") << "groff's warnings";
}

}  // namespace
}  // namespace kalvor::test
