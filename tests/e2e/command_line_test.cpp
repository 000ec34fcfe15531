// The command lines of kalvor2 and lis: their options answer before anything touches the
// terminal, every other argument is refused with a line that names it and the way to help,
// and the exit status tells a calling script which happened.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>

#include "support/child_process.hpp"

namespace kalvor::test {
namespace {

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndExitZero) {
  const ChildResult help = RunChild({KALVOR_BINARY, "--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Err, "");
  EXPECT_TRUE(help.Out.starts_with("usage: kalvor2 [-h | --help | -V | --version]\n")) << help.Out;
  for (const char* mentioned : {"PARAM.DAT", "note.txt", "COMSPEC", "kalvor2(1)", "Esc", "kalvor2 calc"}) {
    EXPECT_NE(help.Out.find(mentioned), std::string::npos) << mentioned << " in\n" << help.Out;
  }

  const ChildResult version = RunChild({KALVOR_BINARY, "--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Err, "");
  EXPECT_TRUE(std::regex_match(version.Out, std::regex("kalvor2 [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.Out;
}

TEST(CommandLine, OptionsLeaveTheTerminalAlone) {
  for (const char* option : {"--help", "-h", "--version", "-V"}) {
    auto run = PtyChild::Start({KALVOR_BINARY, option});
    ASSERT_EQ(run->WaitForExit(), 0) << option;
    EXPECT_EQ(run->Output().find('\x1b'), std::string::npos) << option << ": no escape sequence reached it";
    EXPECT_TRUE(run->IsCooked()) << option;
  }
}

const std::string kKalvorRefusal = "\nTry 'kalvor2 --help'.\n";
const std::string kLisRefusal = "\nUsare 'lis --help' per ulteriori informazioni.\n";

enum class Stream { kOut, kErr };

struct ArgumentCase {
  const char* Program;
  std::vector<std::string> Arguments;
  Stream Answer;         // the stream that carries the answer; the other stays empty
  std::string Expected;  // the whole answer on standard error, its start on standard output
  int ExitStatus;
  const char* Why;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.Why; }

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

// Each case runs in a directory that holds the files "-n" and "--help", which only "--" reaches.
TEST_P(Arguments, AnswerOnTheirStreamWithTheirStatus) {
  const ArgumentCase& c = GetParam();
  TemporaryDirectory directory;
  WriteWholeFile(directory.Path() / "-n", "file -n\n");
  WriteWholeFile(directory.Path() / "--help", "file --help\n");
  std::vector<std::string> argv{c.Program};
  argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
  ChildOptions options;
  options.WorkingDirectory = directory.Path();
  options.UnsetEnvironment = {"PAGER"};
  const ChildResult result = RunChild(argv, options);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus);
  if (c.Answer == Stream::kOut) {
    EXPECT_TRUE(result.Out.starts_with(c.Expected)) << result.Out;
    EXPECT_EQ(result.Err, "");
  } else {
    EXPECT_EQ(result.Err, c.Expected);
    EXPECT_EQ(result.Out, "");
  }
}

const ArgumentCase kArgumentCases[] = {
    {KALVOR_BINARY, {"--help"}, Stream::kOut, "usage: kalvor2 [-h | --help | -V | --version]\n", 0, "kalvor2 --help"},
    {KALVOR_BINARY, {"-h"}, Stream::kOut, "usage: kalvor2 [-h | --help | -V | --version]\n", 0, "-h is --help"},
    {KALVOR_BINARY, {"--version"}, Stream::kOut, "kalvor2 ", 0, "kalvor2 --version"},
    {KALVOR_BINARY, {"-V"}, Stream::kOut, "kalvor2 ", 0, "-V is --version"},
    {KALVOR_BINARY, {"--foo"}, Stream::kErr, "kalvor2: unknown option '--foo'" + kKalvorRefusal, 2, "an unknown option"},
    {KALVOR_BINARY, {"-x"}, Stream::kErr, "kalvor2: unknown option '-x'" + kKalvorRefusal, 2, "an unknown short option"},
    {KALVOR_BINARY, {"-hV"}, Stream::kErr, "kalvor2: unknown option '-hV'" + kKalvorRefusal, 2, "no bundled options"},
    {KALVOR_BINARY, {"PARAM.DAT"}, Stream::kErr, "kalvor2: unexpected argument 'PARAM.DAT'" + kKalvorRefusal, 2,
     "the program takes no file"},
    {KALVOR_BINARY, {""}, Stream::kErr, "kalvor2: unexpected argument ''" + kKalvorRefusal, 2,
     "an empty argument is still an argument"},
    {KALVOR_BINARY, {"--help", "--version"}, Stream::kErr, "kalvor2: unexpected argument '--version'" + kKalvorRefusal,
     2, "one option at a time"},
    {KALVOR_BINARY, {"-V", "extra"}, Stream::kErr, "kalvor2: unexpected argument 'extra'" + kKalvorRefusal, 2,
     "nothing after the option"},
    {KALVOR_BINARY, {"--", "--help"}, Stream::kErr, "kalvor2: unexpected argument '--help'" + kKalvorRefusal, 2,
     "after -- an option is only an argument"},
    {KALVOR_LIS, {"--help"}, Stream::kOut, "uso: lis [--] FILE\n", 0, "lis --help, not a file named --help"},
    {KALVOR_LIS, {"-h"}, Stream::kOut, "uso: lis [--] FILE\n", 0, "-h is --help"},
    {KALVOR_LIS, {"--version"}, Stream::kOut, "lis ", 0, "lis --version"},
    {KALVOR_LIS, {"-V"}, Stream::kOut, "lis ", 0, "-V is --version"},
    {KALVOR_LIS, {"--foo"}, Stream::kErr, "lis: opzione non riconosciuta '--foo'" + kLisRefusal, 2, "an unknown option"},
    {KALVOR_LIS, {"-n"}, Stream::kErr, "lis: opzione non riconosciuta '-n'" + kLisRefusal, 2,
     "a leading dash is an option before --"},
    {KALVOR_LIS, {"--", "-n"}, Stream::kOut, "file -n\n", 0, "after -- a name with a leading dash is a file"},
    {KALVOR_LIS, {"--", "--help"}, Stream::kOut, "file --help\n", 0, "after -- even --help is a file"},
    {KALVOR_LIS, {"-"}, Stream::kErr, "lis: impossibile aprire -: File o directory non esistente\n", 1,
     "a lone dash is a file name"},
    {KALVOR_LIS, {"--help", "note.txt"}, Stream::kErr, "uso: lis [--] FILE\n", 2, "the option comes alone"},
    {KALVOR_LIS, {"--"}, Stream::kErr, "uso: lis [--] FILE\n", 2, "-- and no file"},
    {KALVOR_LIS, {"--", "a", "b"}, Stream::kErr, "uso: lis [--] FILE\n", 2, "one file only"},
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Arguments, ::testing::ValuesIn(kArgumentCases));

// As GNU programs do, an answer that cannot be written is a failure and says so.
TEST(CommandLine, AnAnswerThatCannotBeWrittenFailsWithStatusOne) {
  struct Case {
    const char* Program;
    const char* Option;
    const char* Report;
  } const kCases[] = {
      {KALVOR_BINARY, "--help", "kalvor2: write error: No space left on device\n"},
      {KALVOR_BINARY, "--version", "kalvor2: write error: No space left on device\n"},
      {KALVOR_LIS, "--help", "lis: errore di scrittura: Spazio esaurito sul device\n"},
      {KALVOR_LIS, "--version", "lis: errore di scrittura: Spazio esaurito sul device\n"},
  };
  for (const Case& c : kCases) {
    ChildOptions options;
    options.SetEnvironment = {"LC_ALL=C"};
    const ChildResult result = RunChild({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", c.Program, c.Option}, options);
    EXPECT_EQ(result.ExitStatus, 1) << c.Program << " " << c.Option;
    EXPECT_EQ(result.Err, c.Report) << c.Program << " " << c.Option;
  }
}

constexpr const char* kManualPages[] = {"docs/kalvor2.1", "docs/lis.1"};

TEST(CommandLine, TheManualPagesCarryTheProgramsVersion) {
  const std::string version = RunChild({KALVOR_BINARY, "--version"}).Out;
  ASSERT_FALSE(version.empty());
  for (const char* page : kManualPages) {
    std::ifstream manual(std::string(KALVOR_SOURCE_DIR) + "/" + page);
    std::string header;
    std::getline(manual, header);
    EXPECT_NE(header.find("\"" + version.substr(0, version.size() - 1) + "\""), std::string::npos)
        << page << ": " << header << " against " << version;
  }
}

TEST(CommandLine, TheManualPagesAreCleanRoff) {
  const ChildResult probe = RunChild({"sh", "-c", "command -v groff"});
  if (probe.ExitStatus != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : kManualPages) {
    const ChildResult lint = RunChild({"groff", "-man", "-ww", "-z", std::string(KALVOR_SOURCE_DIR) + "/" + page});
    EXPECT_EQ(lint.ExitStatus, 0) << page;
    EXPECT_EQ(lint.Err, "") << page << ": groff's warnings";
  }
}

}  // namespace
}  // namespace kalvor::test
