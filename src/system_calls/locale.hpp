// Whether the user's terminal takes UTF-8, as the user's locale says.
#pragma once

#include <string_view>

namespace kalvor::sys {

// True for the names nl_langinfo(CODESET) gives a UTF-8 character set ("UTF-8", "utf8", ...).
bool CodesetIsUtf8(std::string_view codeset);

// True when the locale that LC_ALL, LC_CTYPE and LANG select is installed and its character
// set is UTF-8. A locale that is asked for but not installed counts as none: the C library
// then runs in the "C" locale, and so does everything it prints. The locale the caller runs in
// is left as it was. (On Windows, where the programs write UTF-8 whatever the code page, true.)
bool LocaleIsUtf8();

}  // namespace kalvor::sys
