// Which file the self-check reads and what it makes of it: the first path that opens, and a
// cause of its own for an executable it may not read, so that an intact program that simply
// cannot be read is not called altered.
#include "posix_platform/self_check.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "posix_platform/seal.hpp"
#include "support/child_process.hpp"
#include "support/scratch_directory.hpp"
#include "support/unprivileged_child.hpp"

namespace kalvor {
namespace {

struct CheckCase {
  const char* reason;
  std::vector<std::string> names;  // in the scratch directory; "missing" is never made
  const test::User* user;          // nothing: the test's own
  ExecutableCheck expected;
  int error = 0;                   // the reason given when no path can be read
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.reason; }

const CheckCase kCases[] = {
    {"the first path that opens is read", {"sealed", "altered"}, nullptr, ExecutableCheck::kIntact},
    {"a path that is missing gives way to the next", {"missing", "sealed"}, nullptr, ExecutableCheck::kIntact},
    {"an altered file behind a missing path", {"missing", "altered"}, nullptr, ExecutableCheck::kAltered},
    {"no path opens", {"missing", "missing"}, nullptr, ExecutableCheck::kUnreadable, ENOENT},
    {"an execute-only file of another user", {"execute-only", "execute-only"}, &test::kNobody,
     ExecutableCheck::kUnreadable, EACCES},
    {"the reason is the first path's, not its absence", {"missing", "execute-only"}, &test::kNobody,
     ExecutableCheck::kUnreadable, EACCES},
    {"a file every user may read", {"sealed"}, &test::kNobody, ExecutableCheck::kIntact},
};

class SelfCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SelfCheckTest, ReadsTheFirstPathThatOpens) {
  const CheckCase& c = GetParam();
  if (c.user && !test::CanBecomeOtherUsers()) GTEST_SKIP() << "running as another user needs root";
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kStayOutside);
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
  const std::string body = "#!/bin/sh\nexit 0\n";
  const std::string sealed = Sealed(std::span(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
  std::string altered = sealed;
  altered[3] ^= 1;
  test::WriteWholeFile(scratch / "sealed", sealed);
  test::WriteWholeFile(scratch / "altered", altered);
  test::WriteWholeFile(scratch / "execute-only", sealed);
  ASSERT_EQ(::chmod((scratch / "sealed").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((scratch / "execute-only").c_str(), 0711), 0);

  std::vector<std::string> paths;
  for (const std::string& name : c.names) paths.push_back((scratch / name).string());
  // The check and its reason, as one number that a child can return.
  const auto check = [&paths] {
    int error = 0;
    const ExecutableCheck result = CheckExecutableSeal(paths, &error);
    return static_cast<int>(result) * 100 + (result == ExecutableCheck::kUnreadable ? error : 0);
  };
  const std::optional<int> outcome = c.user ? test::RunAsUser(*c.user, check) : std::optional<int>(check());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome / 100, static_cast<int>(c.expected));
  EXPECT_EQ(*outcome % 100, c.error) << "the reason, as errno";
}

// With no descriptor left, the reason is that one, not a file the user may not read.
TEST(SelfCheck, NamesTheSystemsReasonWhenNoDescriptorIsLeft) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    const rlimit none{3, 3};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) ::_exit(1);
    int got = 0;
    const std::string own = "/proc/self/exe";
    ::_exit(CheckExecutableSeal(std::span(&own, 1), &got) == ExecutableCheck::kUnreadable ? got : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EMFILE);
}

INSTANTIATE_TEST_SUITE_P(Paths, SelfCheckTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kalvor
