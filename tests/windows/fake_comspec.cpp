// A command interpreter for the notes test: writes the command line it was started with, the
// PATH it was given and its NoDefaultCurrentDirectoryInExePath to comspec.txt in the current
// directory, one per line, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

std::string Variable(const wchar_t* name) {
  static wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? Utf8(value) : "";
}

int wmain() {
  const std::string text = Utf8(GetCommandLineW()) + "\n" + Variable(L"PATH") + "\n" +
                           Variable(L"NoDefaultCurrentDirectoryInExePath") + "\n";
  FILE* out = _wfopen(L"comspec.txt", L"wb");
  if (out == nullptr) return 1;
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
