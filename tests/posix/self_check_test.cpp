// Which file the self-check reads and what it makes of it: the first path that opens, and a
// cause of its own for an executable it may not read, so that an intact program that simply
// cannot be read is not called altered.
#include "posix/self_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "posix/seal.hpp"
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
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.reason; }

const CheckCase kCases[] = {
    {"the first path that opens is read", {"sealed", "altered"}, nullptr, ExecutableCheck::kIntact},
    {"a path that is missing gives way to the next", {"missing", "sealed"}, nullptr, ExecutableCheck::kIntact},
    {"an altered file behind a missing path", {"missing", "altered"}, nullptr, ExecutableCheck::kAltered},
    {"no path opens", {"missing", "missing"}, nullptr, ExecutableCheck::kUnreadable},
    {"an execute-only file of another user", {"execute-only", "execute-only"}, &test::kNobody,
     ExecutableCheck::kUnreadable},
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
  if (!c.user) {
    EXPECT_EQ(CheckExecutableSeal(paths), c.expected);
    return;
  }
  const std::optional<int> check = test::RunAsUser(*c.user, [&paths] { return static_cast<int>(CheckExecutableSeal(paths)); });
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(*check, static_cast<int>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, SelfCheckTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kalvor
