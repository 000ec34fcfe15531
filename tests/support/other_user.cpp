/*
 * Forks a child that gives up its identity, runs the test piece and hands the result back as its
 * exit status.
 */
#include "support/other_user.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kalvor::test {

bool CanBecomeOtherUsers() { return ::geteuid() == 0; }

std::optional<int> RunAsUser(const User& user, const std::function<int()>& body) {
  constexpr int kCannotBecomeUser = 254;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (::setgroups(user.Groups.size(), user.Groups.data()) != 0 || ::setgid(user.Gid) != 0 ||
        ::setuid(user.Uid) != 0 || ::geteuid() != user.Uid || ::getegid() != user.Gid) {
      ::_exit(kCannotBecomeUser);
    }
    ::umask(022);
    int result = kCannotBecomeUser;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result & 0xFF);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so only other errors end it.
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCannotBecomeUser) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace kalvor::test
