#include "number_text/precise_text.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace kalvor {

char* PreciseText(char* first, char* last, double value, std::chars_format format, int precision) {
#if defined(__wasi__)
  // libc++ 14, the web build's C++ library, formats with a precision from Ryu's tables of
  // powers of ten: 118 KB of the page's WebAssembly, 33 KB of the 127 KB a first visit fetched.
  // wasi-libc's printf, which the page links in any case, converts the exact expansion with
  // arithmetic of its own and rounds alike; the page's locale is always the C locale.
  const char* const pattern = format == std::chars_format::scientific ? "%.*e"
                              : format == std::chars_format::fixed    ? "%.*f"
                                                                      : "%.*g";
  // snprintf ends what it writes with a zero, which the text itself does not hold: it writes
  // here first, and into a string of its own size on the rare text longer than this.
  char local[512];
  const int written = std::snprintf(local, sizeof local, pattern, precision, value);
  if (written < 0 || written > last - first) return nullptr;
  if (static_cast<std::size_t>(written) < sizeof local) {
    std::memcpy(first, local, static_cast<std::size_t>(written));
  } else {
    std::string whole(static_cast<std::size_t>(written) + 1, '\0');
    std::snprintf(whole.data(), whole.size(), pattern, precision, value);
    std::memcpy(first, whole.data(), static_cast<std::size_t>(written));
  }
  return first + written;
#else
  const std::to_chars_result result = std::to_chars(first, last, value, format, precision);
  return result.ec == std::errc() ? result.ptr : nullptr;
#endif
}

}  // namespace kalvor
