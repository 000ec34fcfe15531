#include "posix_platform/command_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/scratch_directory.hpp"

namespace kalvor {
namespace {

// Each test in a scratch directory, with COMSPEC as the test sets it and put back afterwards.
class CommandRunnerTest : public ::testing::Test {
 protected:
  CommandRunnerTest() {
    if (const char* value = std::getenv("COMSPEC")) saved_ = value;
    unsetenv("COMSPEC");
  }
  ~CommandRunnerTest() override {
    if (saved_) {
      setenv("COMSPEC", saved_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }

  // An interpreter that writes the arguments it was given, one per line, to "args.txt".
  std::string RecordingInterpreter() {
    scratch_.WriteFile("record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n");
    const std::string path = (scratch_.Path() / "record.sh").string();
    chmod(path.c_str(), 0755);
    return path;
  }

  test::ScratchDirectory scratch_;
  std::optional<std::string> saved_;
};

TEST_F(CommandRunnerTest, RunsInTheCurrentDirectoryWithTheEnvironment) {
  setenv("KALVOR_PROBE", "inherited", 1);
  EXPECT_EQ(RunThroughInterpreter("printf '%s|%s' \"$(pwd -P)\" \"$KALVOR_PROBE\" > out.txt"), CommandOutcome::kRan);
  unsetenv("KALVOR_PROBE");
  const std::string expected = std::filesystem::canonical(scratch_.Path()).string() + "|inherited";
  EXPECT_EQ(scratch_.ReadFile("out.txt"), expected);
}

TEST_F(CommandRunnerTest, ComspecNamesTheInterpreterGivenDashCAndTheLine) {
  setenv("COMSPEC", RecordingInterpreter().c_str(), 1);
  EXPECT_EQ(RunThroughInterpreter("lis note.txt"), CommandOutcome::kRan);
  EXPECT_EQ(scratch_.ReadFile("args.txt"), "-c\nlis note.txt\n") << "two arguments, the line whole";
}

TEST_F(CommandRunnerTest, EmptyComspecMeansTheDefaultShell) {
  setenv("COMSPEC", "", 1);
  EXPECT_EQ(CommandInterpreter(), "/bin/sh");
  unsetenv("COMSPEC");
  EXPECT_EQ(CommandInterpreter(), "/bin/sh");
}

struct OutcomeCase {
  const char* Comspec;  // null: unset
  const char* Line;
  CommandOutcome Expected;
  const char* Reason;
};

constexpr OutcomeCase kOutcomes[] = {
    {nullptr, "exit 3", CommandOutcome::kRan, "the command's exit status is its own business"},
    {nullptr, "lis-not-installed note.txt", CommandOutcome::kRan, "a missing command is the interpreter's report"},
    {"/nonexistent/command.com", "lis note.txt", CommandOutcome::kCannotStart, "an interpreter that is not there"},
    {"record.txt", "lis note.txt", CommandOutcome::kCannotStart, "a bare name not found in PATH"},
};

TEST_F(CommandRunnerTest, OnlyAnInterpreterThatCannotStartIsAFailure) {
  for (const OutcomeCase& c : kOutcomes) {
    if (c.Comspec) {
      setenv("COMSPEC", c.Comspec, 1);
    } else {
      unsetenv("COMSPEC");
    }
    EXPECT_EQ(RunThroughInterpreter(c.Line), c.Expected) << c.Reason;
  }
}

TEST_F(CommandRunnerTest, AFileThatIsNotExecutableCannotStart) {
  scratch_.WriteFile("plain.txt", "not a program\n");
  chmod("plain.txt", 0644);
  setenv("COMSPEC", (scratch_.Path() / "plain.txt").c_str(), 1);
  // Not even root may execute a file without an execute bit.
  EXPECT_EQ(RunThroughInterpreter("lis note.txt"), CommandOutcome::kCannotStart);
}

TEST_F(CommandRunnerTest, InterruptsAreTheCommandsWhileItRuns) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  // The interpreter interrupts the program, which must survive, then itself, which must die
  // of it before it writes anything.
  EXPECT_EQ(RunThroughInterpreter("kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; echo survived > out.txt"),
            CommandOutcome::kRan);
  EXPECT_FALSE(std::filesystem::exists("out.txt")) << "SIGINT was ignored in the interpreter too";
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the program's own SIGINT action is back";
}

TEST_F(CommandRunnerTest, TheInterpreterFindsProgramsBesideTheRunningOneLastOnPath) {
  const std::string own = OwnDirectory();
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(own) / "kalvor_posix_platform_tests")) << own;
  const std::optional<std::string> savedPath = std::getenv("PATH") ? std::optional(std::getenv("PATH")) : std::nullopt;
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(RunThroughInterpreter("printf '%s' \"$PATH\" > path.txt"), CommandOutcome::kRan);
  if (savedPath) setenv("PATH", savedPath->c_str(), 1);
  EXPECT_EQ(scratch_.ReadFile("path.txt"), "/usr/bin:/bin:" + own);
  EXPECT_EQ(std::string(std::getenv("PATH")), savedPath.value_or("")) << "the program's own PATH is unchanged";
}

std::string DefaultSearchPath() {
  std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
  ::confstr(_CS_PATH, path.data(), path.size());
  path.pop_back();
  return path;
}

struct PathCase {
  std::vector<const char*> Environment;
  std::string Directory;
  std::vector<std::string> Expected;  // "DEFAULT" stands for the system's default search path
  const char* Reason;
};

TEST(InterpreterPath, EndsWithTheProgramsDirectory) {
  const std::string home = "/opt/kalvor2/bin";
  const std::vector<PathCase> kCases = {
      {{"HOME=/root", "PATH=/usr/bin:/bin", "TERM=xterm"}, home,
       {"HOME=/root", "PATH=/usr/bin:/bin:" + home, "TERM=xterm"}, "appended last, the rest kept in order"},
      {{"PATH=/home/u/bin:/usr/bin"}, home, {"PATH=/home/u/bin:/usr/bin:" + home}, "a lis of the user's own wins"},
      {{"TERM=xterm"}, home, {"TERM=xterm", "PATH=DEFAULT:" + home}, "no PATH: the system's default first"},
      {{"PATH="}, home, {"PATH=:" + home}, "an empty PATH keeps its meaning, then the directory"},
      {{"PATH=/bin"}, "", {"PATH=/bin"}, "the program's directory unknown: nothing added"},
      {{"PATH=/bin"}, "/opt/a:b/bin", {"PATH=/bin"}, "a colon would split the directory in two"},
      {{"PATH=/bin"}, "bin", {"PATH=/bin"}, "a relative directory would depend on the current one"},
  };
  for (const PathCase& c : kCases) {
    std::vector<const char*> environment = c.Environment;
    environment.push_back(nullptr);
    std::vector<std::string> expected = c.Expected;
    for (std::string& entry : expected) {
      if (entry.starts_with("PATH=DEFAULT")) entry.replace(5, 7, DefaultSearchPath());
    }
    EXPECT_EQ(WithDirectoryOnPath(environment.data(), c.Directory), expected) << c.Reason;
  }
}

}  // namespace
}  // namespace kalvor
