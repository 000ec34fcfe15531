// The terminal's side of the signal handling, on its own: the hook that undoes unfinished work
// runs before a signal ends the program, whatever the signal.
#include "terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "support/child_process.hpp"

namespace kalvor {
namespace {

using test::InChild;

// The hook runs before the program ends by the signal, whatever the signal.
TEST(SignalsTest, AnEndingSignalRunsTheEndingHookThenEndsByThatSignal) {
  static int hookPipe[2];
  ASSERT_EQ(pipe2(hookPipe, O_NONBLOCK), 0);  // a hook that never ran must not hold the test
  for (const int signal : {SIGTERM, SIGUSR1, SIGRTMIN}) {
    const int status = InChild([signal] {
      // No terminal: the handlers' writes go nowhere, the hook is what is looked at.
      terminal_signals::Plan plan;
      plan.InputFd = plan.OutputFd = -1;
      if (!terminal_signals::Install(plan)) _exit(4);
      terminal_signals::SetEndingHook([] {
        const char byte = 'h';
        [[maybe_unused]] const ssize_t n = write(hookPipe[1], &byte, 1);
      });
      raise(signal);
      _exit(3);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": status " << status;
    char byte = 0;
    EXPECT_EQ(read(hookPipe[0], &byte, 1), 1) << strsignal(signal);
    EXPECT_EQ(byte, 'h');
  }
  close(hookPipe[0]);
  close(hookPipe[1]);
}

}  // namespace
}  // namespace kalvor
