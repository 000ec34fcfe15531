// Running a piece of a test as another user, for what only permissions decide: the test
// process itself (root, as CI runs it) keeps its rights and sets the files up; a child process
// takes on the user's identity for good and runs the piece.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace kalvor::test {

struct User {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Groups;  // supplementary groups
};

// The unprivileged account every Linux system has, and root.
inline const User kNobody{65534, 65534, {}};
inline const User kRoot{0, 0, {}};

// True when this process may become another user (it runs as root).
bool CanBecomeOtherUsers();

// Runs `body` in a child process as `user`, with the umask 022, and returns what it returned
// (0 to 255); nothing when the child could not become the user or did not end normally.
std::optional<int> RunAsUser(const User& user, const std::function<int()>& body);

}  // namespace kalvor::test
