// The locale test of system_calls/locale.hpp on Windows: `kalvor2 calc` writes UTF-8 whatever the
// console's code page (a console is written through its Unicode output), so the names in its
// messages are shown in UTF-8 too.
#include "system_calls/locale.hpp"

namespace kalvor::sys {

bool LocaleIsUtf8() { return true; }

}  // namespace kalvor::sys
