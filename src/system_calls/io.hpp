// The system calls on descriptors, each retried where a signal cut it short.
#pragma once

#include <cerrno>
#include <string_view>

namespace kalvor::sys {

// Calls `call` again for as long as it fails with EINTR; gives its last result. For the calls
// that report failure as -1 (read, write, waitpid, tcsetattr, ...).
template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Writes every byte of `bytes` to `fd`: a write cut short by a signal is retried, a full
// non-blocking descriptor is waited for. False when the descriptor fails or takes nothing (a
// terminal or pipe that has gone away); what was written until then stays written. Only
// async-signal-safe calls, so a signal handler may use it too.
bool WriteAll(int fd, std::string_view bytes);

// WriteAll with the reason of a failure: 0, or the error that stopped it (EIO for a
// descriptor that took nothing and gave no error: one that has gone). Inline over WriteAll, so
// that the Windows build's whole writes serve it too.
inline int WriteAllOrError(int fd, std::string_view bytes) {
  errno = 0;
  if (WriteAll(fd, bytes)) return 0;
  return errno != 0 ? errno : EIO;
}

// Reads and drops the input that `fd` holds now, without waiting for more, up to a bound so
// that a flood cannot keep the caller: for a terminal in raw mode, every byte typed ahead. It
// takes the place of tcflush and TCSAFLUSH, whose flush can leave a pseudo-terminal's input
// stuck after a flood (FIONREAD at 0 with bytes on their way). Only async-signal-safe calls.
void DropPendingInput(int fd);

}  // namespace kalvor::sys
