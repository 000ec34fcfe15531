#include "console/numeric_formats.hpp"

#include <cstdio>

namespace kalvor {

// Placeholder until the masked form is built.
std::string FormatMasked(const NumericMask& mask, float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", mask.IntegerPositions + (mask.HasPoint ? 1 + mask.DecimalPositions : 0),
                mask.DecimalPositions, static_cast<double>(value));
  return std::string(mask.Prefix) + buffer + std::string(mask.Suffix);
}

}  // namespace kalvor
