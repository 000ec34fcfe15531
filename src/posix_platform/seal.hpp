// The seal of the executable on disk: checked on the running program, applied by the sealer
// after linking. The trailer itself is base/seal.hpp.
#pragma once

#include <string>

#include "base/seal.hpp"

namespace kalvor {

// Reads, checks or seals a file on disk; false when the file cannot be read or written.
bool FileHasValidSeal(const std::string& path);
bool SealFile(const std::string& path);

}  // namespace kalvor
