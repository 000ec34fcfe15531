#include "platform/command_runner.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace kalvor {
namespace {

constexpr const char* kDefaultInterpreter = "/bin/sh";

CommandOutcome OutcomeOfSpawnError(int error) {
  return error == ENOMEM || error == EAGAIN ? CommandOutcome::kNoMemory : CommandOutcome::kCannotStart;
}

// SIGINT and SIGQUIT ignored for as long as it lives, as system() does.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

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

  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return OutcomeOfSpawnError(error);
  // The interrupts ignored here while it runs are the interpreter's own, with their default
  // actions.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  CommandOutcome outcome = CommandOutcome::kRan;
  {
    const InterruptsIgnored ignored;
    pid_t child = 0;
    // posix_spawnp, like the interpreter itself would, looks a bare name up in the program's
    // own PATH; a name with a slash is taken as it is. An interpreter that cannot be executed
    // is reported here, by the exec's own error.
    const int error = posix_spawnp(&child, interpreter.c_str(), nullptr, &attributes, argv, envp.data());
    if (error != 0) {
      outcome = OutcomeOfSpawnError(error);
    } else {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  return outcome;
}

}  // namespace kalvor
