#include "windows/windows_process.hpp"

#include "windows/win32.hpp"

#include <vector>

#include "base/seal.hpp"
#include "windows/wide_text.hpp"

namespace kalvor::windows {
namespace {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::wstring Variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace

ExecutableCheck CheckRunningExecutable() {
  const std::wstring path = ExecutablePath();
  if (path.empty()) return ExecutableCheck::kUnreadable;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ExecutableCheck::kUnreadable;
  std::vector<unsigned char> bytes;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (LONGLONG{1} << 31);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      DWORD count = 0;
      ok = ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &count, nullptr) && count > 0;
      done += count;
    }
  }
  CloseHandle(file);
  if (!ok) return ExecutableCheck::kUnreadable;
  return HasValidSeal(bytes) ? ExecutableCheck::kIntact : ExecutableCheck::kAltered;
}

std::wstring Interpreter(std::wstring_view comspec) {
  if (!comspec.empty()) return std::wstring(comspec);
  // The system's own cmd.exe by its full path: a bare name would be looked for in the current
  // directory first, where anyone's cmd.exe may lie.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
  return std::wstring(system, length) + L"\\cmd.exe";
}

std::wstring InterpreterCommandLine(std::wstring_view interpreter, std::string_view commandLine) {
  return L"\"" + std::wstring(interpreter) + L"\" /c " + Widen(commandLine);
}

std::wstring WithDirectoryOnPath(std::wstring_view environment, std::wstring_view directory) {
  std::wstring out;
  bool pathSeen = false;
  while (!environment.empty() && environment.front() != L'\0') {
    const std::size_t end = environment.find(L'\0');
    const std::wstring_view entry = environment.substr(0, end);
    environment.remove_prefix(end == std::wstring_view::npos ? environment.size() : end + 1);
    const std::size_t equals = entry.find(L'=', 1);  // "=C:=C:\..." names start with '='
    if (equals != std::wstring_view::npos && EqualsIgnoringCase(entry.substr(0, equals), L"PATH")) {
      pathSeen = true;
      out += entry;
      if (!directory.empty()) {
        if (equals + 1 < entry.size() && entry.back() != L';') out += L';';
        out += directory;
      }
    } else {
      out += entry;
    }
    out += L'\0';
  }
  if (!pathSeen && !directory.empty()) {
    out += L"PATH=";
    out += directory;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

std::wstring InterpreterEnvironment(std::wstring_view environment, std::wstring_view directory) {
  constexpr std::wstring_view kName = L"NoDefaultCurrentDirectoryInExePath";
  std::wstring out = WithDirectoryOnPath(environment, directory);
  for (std::size_t at = 0; at < out.size() && out[at] != L'\0'; at = out.find(L'\0', at) + 1) {
    const std::wstring_view entry(out.data() + at);
    if (entry.size() > kName.size() && entry[kName.size()] == L'=' && EqualsIgnoringCase(entry.substr(0, kName.size()), kName)) {
      return out;
    }
  }
  out.insert(out.size() - 1, std::wstring(kName) + L"=1" + L'\0');
  return out;
}

CommandOutcome RunThroughInterpreter(std::string_view commandLine) {
  const std::wstring interpreter = Interpreter(Variable(L"COMSPEC"));
  std::wstring line = InterpreterCommandLine(interpreter, commandLine);

  std::wstring environment;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    const wchar_t* end = block;
    while (*end != L'\0') end += std::wstring_view(end).size() + 1;
    environment = InterpreterEnvironment(std::wstring_view(block, static_cast<std::size_t>(end - block)),
                                         ExecutableDirectory());
    FreeEnvironmentStringsW(block);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process)) {
    const DWORD error = GetLastError();
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? CommandOutcome::kNoMemory
                                                                           : CommandOutcome::kCannotStart;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  return CommandOutcome::kRan;
}

}  // namespace kalvor::windows
