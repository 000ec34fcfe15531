#include "physics/readable_number.hpp"

#include "number_text/precise_text.hpp"

namespace kalvor::physics {

std::string ReadableNumber(double value, int significant) {
  char text[64];
  const char* const end = PreciseText(text, text + sizeof text, value, std::chars_format::general, significant);
  return end != nullptr ? std::string(text, static_cast<std::size_t>(end - text)) : std::string();
}

}  // namespace kalvor::physics
