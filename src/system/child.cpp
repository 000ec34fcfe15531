#include "system/child.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "system/io.hpp"

extern char** environ;

namespace kalvor::sys {
namespace {

// SIGINT and SIGQUIT ignored for as long as it lives.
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

int RunChildInForeground(const char* file, char* const argv[], char* const environment[]) {
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  // What the caller ignores while the child runs are the child's own, with their defaults;
  // so are the signals a full-screen caller ignores for itself, whose errors it handles (an
  // ignored signal would stay ignored through the exec): a pipeline run from the notes
  // command still ends its writer when the reader goes.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);  // ignored by the program, which handles EPIPE itself
  sigaddset(&defaults, SIGXFSZ);  // ignored by kalvor2 so that a save past a size limit fails
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  int error = 0;
  {
    const InterruptsIgnored ignored;
    pid_t child = 0;
    error = posix_spawnp(&child, file, nullptr, &attributes, argv, environment != nullptr ? environment : environ);
    if (error == 0) {
      int status = 0;
      RetryOnEintr([&] { return waitpid(child, &status, 0); });
    }
  }
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace kalvor::sys
