#include "system/io.hpp"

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
      if (RetryOnEintr([&] { return ::poll(&ready, 1, -1); }) < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace kalvor::sys
