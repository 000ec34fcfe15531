#include "system_calls/signals.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/child_process.hpp"

namespace kalvor {
namespace {

volatile sig_atomic_t gCaught = 0;
void Record(int signal) { gCaught = signal; }

using test::InChild;

TEST(SignalsTest, DieOfEndsByTheSignalEvenFromItsOwnHandler) {
  const int status = InChild([] {
    sigset_t none;
    sigemptyset(&none);
    sys::SavedDisposition saved;
    sys::Catch(SIGTERM, [](int signal) { sys::DieOf(signal); }, 0, none, saved);
    raise(SIGTERM);
    _exit(3);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the parent sees which signal it was";
}

TEST(SignalsTest, AnIgnoredSignalStaysIgnoredAndEverythingIsPutBack) {
  sigset_t none;
  sigemptyset(&none);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &before);

  sys::SavedDisposition saved;
  ASSERT_TRUE(sys::Catch(SIGUSR1, Record, 0, none, saved));
  EXPECT_FALSE(saved.Replaced) << "nohup's choice is kept";
  ASSERT_TRUE(sys::Catch(SIGUSR1, Record, 0, none, saved, /*evenIfIgnored=*/true));
  gCaught = 0;
  raise(SIGUSR1);
  EXPECT_EQ(gCaught, SIGUSR1);

  sys::PutBack(saved);
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(SignalsTest, TheSignalsThatEndAreThoseWhoseDefaultEndsAProgram) {
  const std::span<const int> ending = sys::SignalsThatEnd();
  const auto listed = [&](int signal) { return std::find(ending.begin(), ending.end(), signal) != ending.end(); };
  struct Expectation {
    int Signal;
    bool Ends;
    const char* Why;
  };
  const Expectation cases[] = {
      {SIGTERM, true, "kill's default"},         {SIGUSR1, true, "unhandled, it ends the program"},
      {SIGPIPE, true, "ends a writer by default"}, {SIGSYS, true, "ends with a core dump"},
      {SIGRTMIN, true, "real-time signals end"},  {SIGRTMAX, true, "the last of them too"},
      {SIGKILL, false, "cannot be caught"},       {SIGSTOP, false, "stops, cannot be caught"},
      {SIGTSTP, false, "stops"},                  {SIGCONT, false, "continues"},
      {SIGCHLD, false, "ignored by default"},     {SIGWINCH, false, "ignored by default"},
      {SIGURG, false, "ignored by default"},
  };
  for (const Expectation& c : cases) EXPECT_EQ(listed(c.Signal), c.Ends) << strsignal(c.Signal) << ": " << c.Why;
}

// A stop of the whole process group, as the terminal's Ctrl+Z gives it: here a caller and a
// second member of its group, as dash waiting for the lis it forked.
TEST(SignalsTest, StopGroupStopsTheWholeGroupAndPutsTheHandlerBack) {
  const pid_t caller = fork();
  if (caller == 0) {
    setpgid(0, 0);
    const pid_t member = fork();
    if (member == 0) {
      for (;;) pause();
    }
    sigset_t none;
    sigemptyset(&none);
    sys::SavedDisposition saved;
    sys::Catch(SIGTSTP, Record, 0, none, saved);
    gCaught = 0;
    sys::StopGroup(SIGTSTP);
    // Continued: the member was stopped with the caller, and the handler is there again.
    int status = 0;
    bool memberStopped = false;
    for (int tries = 0; tries < 200 && !memberStopped; ++tries) {
      memberStopped = waitpid(member, &status, WUNTRACED | WNOHANG) == member && WIFSTOPPED(status);
      if (!memberStopped) sys::SleepMs(10);
    }
    kill(member, SIGKILL);
    struct sigaction now {};
    sigaction(SIGTSTP, nullptr, &now);
    _exit(memberStopped && now.sa_handler == Record && gCaught == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(caller, &status, WUNTRACED), caller);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the caller stopped itself";
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  kill(caller, SIGCONT);  // the caller only: the member stays stopped for it to see
  ASSERT_EQ(waitpid(caller, &status, 0), caller);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the member stopped too, by the default action, the handler untouched";
}

}  // namespace
}  // namespace kalvor
