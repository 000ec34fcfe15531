// UTF-8, the program's own text, to and from UTF-16, the text of the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace kalvor::windows {

// A byte that is no UTF-8 becomes U+FFFD; a lone surrogate likewise.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The directory of the running executable, without a trailing backslash; empty when unknown.
std::wstring ExecutableDirectory();
// The path of the running executable; empty when unknown.
std::wstring ExecutablePath();

}  // namespace kalvor::windows
