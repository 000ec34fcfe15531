// The column width of a character, which Windows' C library lacks; the viewer's layout asks
// for it as the POSIX one. Force-included into the layout's source in the Windows build.
#pragma once

#include <wchar.h>

extern "C" int wcwidth(wchar_t character);
