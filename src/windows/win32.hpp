// <windows.h> as the project includes it: without the rarely used parts, without its min and
// max macros, and without the macro that would rename FileSystem::ReplaceFile to
// ReplaceFileW in whatever file sees both.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef ReplaceFile
