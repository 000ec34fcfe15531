#include "system_calls/io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kalvor {
namespace {

// Both ends of a pipe, closed at the end.
struct Pipe {
  int Read = -1;
  int Write = -1;
  explicit Pipe(int flags = 0) {
    int fds[2];
    if (pipe2(fds, flags) == 0) Read = fds[0], Write = fds[1];
  }
  ~Pipe() {
    if (Read >= 0) close(Read);
    if (Write >= 0) close(Write);
  }
};

// What is pending is read and dropped; the call waits for nothing (the writer stays open, so a
// read that waited would never return), and what comes after it is read as usual.
TEST(DropPendingInputTest, DropsWhatWaitsAndNothingThatComesLater) {
  Pipe pipe;
  const std::string typedAhead(10000, 'k');
  ASSERT_EQ(write(pipe.Write, typedAhead.data(), typedAhead.size()), static_cast<ssize_t>(typedAhead.size()));
  sys::DropPendingInput(pipe.Read);
  sys::DropPendingInput(pipe.Read);  // nothing left: returns at once
  ASSERT_EQ(write(pipe.Write, "q", 1), 1);
  char byte = 0;
  ASSERT_EQ(read(pipe.Read, &byte, 1), 1);
  EXPECT_EQ(byte, 'q') << "the next byte is the first one typed after the call";
}

TEST(RetryOnEintrTest, CallsAgainOnlyWhileASignalCutTheCallShort) {
  int calls = 0;
  const int result = sys::RetryOnEintr([&] {
    ++calls;
    errno = calls < 3 ? EINTR : 0;
    return calls < 3 ? -1 : 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  EXPECT_EQ(sys::RetryOnEintr([&] {
              ++calls;
              errno = EIO;
              return -1;
            }),
            -1);
  EXPECT_EQ(calls, 1) << "any other failure is the caller's";
}

TEST(WriteAllTest, WaitsOnAFullNonBlockingPipeUntilEveryByteIsWritten) {
  Pipe pipe(O_NONBLOCK);
  ASSERT_GE(pipe.Write, 0);
  const std::string bytes(1 << 20, 'k');  // far more than a pipe holds
  std::string read;
  std::thread reader([&] {
    char buffer[4096];
    while (read.size() < bytes.size()) {
      const ssize_t n = ::read(pipe.Read, buffer, sizeof buffer);
      if (n > 0) read.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
    }
  });
  EXPECT_TRUE(sys::WriteAll(pipe.Write, bytes));
  reader.join();
  EXPECT_EQ(read, bytes);
}

TEST(WriteAllTest, SaysSoWhenTheOtherEndIsGone) {
  Pipe pipe;
  ASSERT_GE(pipe.Write, 0);
  close(pipe.Read);
  pipe.Read = -1;
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  EXPECT_FALSE(sys::WriteAll(pipe.Write, "lost"));
  EXPECT_EQ(sys::WriteAllOrError(pipe.Write, "lost"), EPIPE) << "and why";
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_FALSE(sys::WriteAll(-1, "x")) << "a descriptor that is not open";
  EXPECT_EQ(sys::WriteAllOrError(-1, "x"), EBADF);
}

TEST(WriteAllTest, GivesTheReasonOfAFailure) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(sys::WriteAllOrError(full, "x"), ENOSPC) << "a device that is always full";
  close(full);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_EQ(sys::WriteAllOrError(null, "x"), 0) << "written";
  close(null);
}

}  // namespace
}  // namespace kalvor
