// A save cut short by a signal that ends the program: in a child process with the program's
// signal handlers, the save stops at its flush to disk (as a slow disk would hold it) and the
// signal comes. Whatever the signal and whichever way the file was being saved, the child dies
// of that signal, no temporary file remains, and the old file is whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "posix_platform/posix_file_system.hpp"
#include "posix_platform/unfinished_save.hpp"
#include "support/scratch_directory.hpp"
#include "terminal/terminal_signals.hpp"

namespace kalvor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOld = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n and a tail the new text does not cover";
constexpr std::string_view kNew = " 250 \r\n 40.5 \r\n 100 \r\n 5 \r\n 60 \r\n";

struct InterruptCase {
  int signal;
  bool secondName;  // a file with two names is rewritten in place, any other replaced by a rename
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << sigabbrev_np(c.signal) << (c.secondName ? " in place" : " by rename");
}

class InterruptedSaveTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedSaveTest, LeavesTheOldFileWholeAndNoTemporaryFile) {
  const InterruptCase& c = GetParam();
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kStayOutside);
  scratch.WriteFile("PARAM.DAT", kOld);
  std::vector<std::string> expected{"PARAM.DAT"};
  if (c.secondName) {
    fs::create_hard_link(scratch / "PARAM.DAT", scratch / "second.dat");
    expected.push_back("second.dat");
  }

  int syncing[2];
  ASSERT_EQ(::pipe(syncing), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(syncing[0]);
    const int nowhere = ::open("/dev/null", O_RDWR);
    terminal_signals::Plan plan;
    plan.InputFd = nowhere;
    plan.OutputFd = nowhere;
    plan.Take = "";
    plan.GiveBack = "";
    if (!terminal_signals::Install(plan)) ::_exit(2);
    terminal_signals::SetEndingHook(unfinished_save::UndoFromSignalHandler);  // as the terminal does
    PosixFileSystem files(scratch.Path().string());
    SaveCalls calls = SaveCalls::System();
    calls.Sync = [&](int) {
      const char ready = 1;
      (void)::write(syncing[1], &ready, 1);
      for (;;) ::pause();
      return 0;
    };
    files.SetSaveCalls(calls);
    (void)files.ReplaceFile("PARAM.DAT", kNew);
    ::_exit(3);  // the flush never ends
  }
  ::close(syncing[1]);
  char ready = 0;
  ASSERT_EQ(::read(syncing[0], &ready, 1), 1) << "the save did not reach its flush";
  ::close(syncing[0]);
  if (c.secondName) {
    ASSERT_NE(scratch.ReadFile("PARAM.DAT"), kOld) << "the rewrite has begun";
  }

  ASSERT_EQ(::kill(child, c.signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
  EXPECT_EQ(scratch.Entries(), expected) << "no temporary file stays";
  EXPECT_EQ(scratch.ReadFile("PARAM.DAT"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSaveTest,
                         ::testing::Values(InterruptCase{SIGTERM, false}, InterruptCase{SIGHUP, false},
                                           InterruptCase{SIGTERM, true}, InterruptCase{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<InterruptCase>& each) {
                           return std::string(sigabbrev_np(each.param.signal)) +
                                  (each.param.secondName ? "InPlace" : "ByRename");
                         });

}  // namespace
}  // namespace kalvor
