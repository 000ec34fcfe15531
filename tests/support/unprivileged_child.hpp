// Tests of what permissions forbid (a read-only file, a read-only directory) prove nothing as
// root, who may write anyway. AsUnprivilegedUser runs such a test's body in a child process
// that has dropped to the unprivileged user and group 65534 (nobody/nogroup) and owns the
// test's directory, so that the permission bits hold; failures of the body are reported as
// the test's own. Run by an ordinary user, the body simply runs in the test's process.
//
// RunAsUser is for tests whose files belong to several users: the test sets them up as root,
// and only the piece run as the user of the case (with groups of its own) runs in the child.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kalvor::test {

inline constexpr unsigned kUnprivilegedId = 65534;

struct User {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Groups;  // supplementary groups
};

// The unprivileged user of AsUnprivilegedUser, and root.
inline const User kNobody{kUnprivilegedId, kUnprivilegedId, {}};
inline const User kRoot{0, 0, {}};

// True when this process may become another user (it runs as root).
bool CanBecomeOtherUsers();

// Runs `body` in a child process as `user`, with the umask 022, and returns what it returned
// (0 to 253); nothing when the child could not become the user or did not end normally.
std::optional<int> RunAsUser(const User& user, const std::function<int()>& body);

// `directory` and all it holds are given to the unprivileged user before the body runs in the
// child; the body must leave nothing in the process that the test relies on afterwards, as
// the child's memory goes with it.
void AsUnprivilegedUser(const std::filesystem::path& directory, const std::function<void()>& body);

}  // namespace kalvor::test
