/*
 * Writes out whole buffers and empties pending input, using poll to wait without limit for room in
 * the first case and only to look in the second.
 */
#include "system_calls/io.hpp"

#include <poll.h>
#include <unistd.h>

namespace kalvor::sys {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      // An error or hang-up also ends this wait; the next write then reports it.
      if (RetryOnEintr([&] { return ::poll(&ready, 1, -1); }) < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

void DropPendingInput(int fd) {
  // Kept for the code that a signal handler calling this has interrupted.
  const int savedErrno = errno;
  constexpr int kRounds = 256;  // of 4 KiB: 1 MiB at most
  char buffer[4096];
  for (int round = 0; round < kRounds; ++round) {
    pollfd ready{fd, POLLIN, 0};
    if (RetryOnEintr([&] { return ::poll(&ready, 1, 0); }) <= 0 || (ready.revents & POLLIN) == 0) break;
    if (RetryOnEintr([&] { return ::read(fd, buffer, sizeof buffer); }) <= 0) break;
  }
  errno = savedErrno;
}

}  // namespace kalvor::sys
