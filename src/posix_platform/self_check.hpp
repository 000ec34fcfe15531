// The integrity self-check of the running executable.
#pragma once

#include <span>
#include <string>

#include "base/platform.hpp"

namespace kalvor {

// Checks the seal of the first of `paths` that can be opened for reading; kUnreadable when
// none can, with the reason in `error` when given: the first path's error unless that is only
// its absence (no /proc), then the next one's.
ExecutableCheck CheckExecutableSeal(std::span<const std::string> paths, int* error = nullptr);

// Checks the program's own executable file: /proc/self/exe, or where that cannot be read (no
// /proc), the path the program was started by, from the auxiliary vector (AT_EXECFN).
ExecutableCheck CheckRunningExecutable(int* error = nullptr);

}  // namespace kalvor
