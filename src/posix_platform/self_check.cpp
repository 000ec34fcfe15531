#include "posix_platform/self_check.hpp"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "posix_platform/seal.hpp"

namespace kalvor {

ExecutableCheck CheckExecutableSeal(std::span<const std::string> paths, int* error) {
  int first = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (first == 0 || first == ENOENT) first = errno;
      continue;
    }
    ::close(fd);
    return FileHasValidSeal(path) ? ExecutableCheck::kIntact : ExecutableCheck::kAltered;
  }
  if (error != nullptr) *error = first != 0 ? first : ENOENT;
  return ExecutableCheck::kUnreadable;
}

ExecutableCheck CheckRunningExecutable(int* error) {
  std::vector<std::string> paths{"/proc/self/exe"};
  if (const auto started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); started != nullptr) {
    paths.emplace_back(started);
  }
  return CheckExecutableSeal(paths, error);
}

}  // namespace kalvor
