#include "platform/self_check.hpp"

#include "platform/seal.hpp"

namespace kalvor {

bool RunningExecutableIsSealed() { return FileHasValidSeal("/proc/self/exe"); }

}  // namespace kalvor
