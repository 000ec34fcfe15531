/*
 * Switches LC_CTYPE briefly to the environment's locale to read its codeset, whose name is
 * compared without case, dashes or underscores.
 */
#include "system_calls/locale.hpp"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <string>

namespace kalvor::sys {

bool CodesetIsUtf8(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_') name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name == "utf8";
}

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, since a later setlocale call may overwrite the string returned.
  const std::string saved = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) utf8 = CodesetIsUtf8(nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace kalvor::sys
