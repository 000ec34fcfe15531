#include "system_calls/child.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_directory.hpp"

namespace kalvor {
namespace {

// The signals a child ignores, as the system reports them for it.
unsigned long long IgnoredByChild(const test::ScratchDirectory& scratch) {
  const std::string report = (scratch / "ignored").string();
  const std::string command = "grep '^SigIgn:' /proc/self/status > '" + report + "'";
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  std::string line = command;
  char* const argv[] = {shell, dashC, line.data(), nullptr};
  EXPECT_EQ(sys::RunChildInForeground(shell, argv), 0);
  std::ifstream in(report);
  std::string key;
  std::string mask;
  in >> key >> mask;
  return std::stoull(mask.empty() ? "0" : mask, nullptr, 16);
}

// What the program ignores for its own sake (a file-size limit, so that a save fails instead
// of ending it; the keyboard's interrupts while the child runs) is not passed on: the child
// starts with the default actions.
TEST(ChildTest, TheChildGetsTheDefaultsOfWhatTheProgramIgnores) {
#ifndef __linux__
  GTEST_SKIP() << "reads the child's signal mask from /proc";
#else
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kStayOutside);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
  const unsigned long long ignored = IgnoredByChild(scratch);
  sigaction(SIGXFSZ, &saved, nullptr);
  for (const int signal : {SIGXFSZ, SIGINT, SIGQUIT}) {
    EXPECT_EQ(ignored & (1ull << (signal - 1)), 0u) << sigabbrev_np(signal) << " is ignored by the child";
  }
#endif
}

}  // namespace
}  // namespace kalvor
