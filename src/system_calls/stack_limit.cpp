#include "system_calls/stack_limit.hpp"

#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kalvor::sys {

std::optional<std::size_t> StackLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> StackLimitNeeded(std::size_t beyond) {
  const std::optional<std::size_t> limit = StackLimit();
  if (!limit) return std::nullopt;
  // The kernel puts the program's file name at the top of the stack, above the arguments and
  // the environment, and the limit counts from the top of that page down.
  std::size_t used = 0;
  if (const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); name != nullptr) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1;
    const std::uintptr_t top = (end + page - 1) / page * page;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (top > here) used = top - here;
  }
  if (*limit >= used + beyond) return std::nullopt;
  // The gap under the arguments is chosen afresh on every start (x86's, the largest, is below
  // 8 KiB): the limit asked for holds whatever this run's gap was.
  constexpr std::size_t kRandomGap = 8 * 1024;
  // In whole steps of 16 KiB, so that the figure mostly reads the same from run to run.
  constexpr std::size_t kStep = 16 * 1024;
  return (used + beyond + kRandomGap + kStep - 1) / kStep * kStep;
}

}  // namespace kalvor::sys
