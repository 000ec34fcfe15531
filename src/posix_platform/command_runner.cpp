#include "posix_platform/command_runner.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system_calls/child.hpp"

extern char** environ;

namespace kalvor {
namespace {

constexpr const char* kDefaultInterpreter = "/bin/sh";

}  // namespace

std::string OwnDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> WithDirectoryOnPath(const char* const* environment, const std::string& directory) {
  std::vector<std::string> entries;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  if (directory.empty() || directory.front() != '/' || directory.find(':') != std::string::npos) return entries;
  for (std::string& entry : entries) {
    if (entry.starts_with("PATH=")) {
      entry += ":" + directory;
      return entries;
    }
  }
  std::string defaults(::confstr(_CS_PATH, nullptr, 0), '\0');
  if (!defaults.empty()) {
    ::confstr(_CS_PATH, defaults.data(), defaults.size());
    defaults.pop_back();  // the terminating null
  }
  entries.push_back("PATH=" + (defaults.empty() ? directory : defaults + ":" + directory));
  return entries;
}

std::string CommandInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  return comspec && *comspec ? comspec : kDefaultInterpreter;
}

CommandOutcome RunThroughInterpreter(std::string_view commandLine) {
  std::string interpreter = CommandInterpreter();
  std::string dashC = "-c";
  std::string line(commandLine);
  char* argv[] = {interpreter.data(), dashC.data(), line.data(), nullptr};
  std::vector<std::string> environment = WithDirectoryOnPath(environ, OwnDirectory());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Started directly, the interpreter is looked up in the program's own PATH when it is a bare
  // name, as the interpreter itself would; one that cannot be executed is reported by the
  // exec's own error.
  const int error = sys::RunChildInForeground(interpreter.c_str(), argv, envp.data());
  if (error == 0) return CommandOutcome::kRan;
  return error == ENOMEM || error == EAGAIN ? CommandOutcome::kNoMemory : CommandOutcome::kCannotStart;
}

}  // namespace kalvor
