// Tests of what permissions forbid (a read-only file, a read-only directory) prove nothing as
// root, who may write anyway. AsUnprivilegedUser runs such a test's body in a child process
// that has dropped to the unprivileged user and group 65534 (nobody/nogroup) and owns the
// test's directory, so that the permission bits hold; failures of the body are reported as
// the test's own. Run by an ordinary user, the body simply runs in the test's process.
#pragma once

#include <filesystem>
#include <functional>

namespace kalvor::test {

inline constexpr unsigned kUnprivilegedId = 65534;

// `directory` and all it holds are given to the unprivileged user before the body runs in the
// child; the body must leave nothing in the process that the test relies on afterwards, as
// the child's memory goes with it.
void AsUnprivilegedUser(const std::filesystem::path& directory, const std::function<void()>& body);

}  // namespace kalvor::test
