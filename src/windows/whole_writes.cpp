// The whole writes of system_calls/io.hpp on Windows, over the C runtime's descriptors: `kalvor2
// calc` writes its results through them.
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "system_calls/io.hpp"

namespace kalvor::sys {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // The runtime's write takes an unsigned int count; pieces of 1 MiB keep it well within.
    const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 20));
    const int n = ::_write(fd, bytes.data(), piece);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kalvor::sys
