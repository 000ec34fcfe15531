// What a save does where its first way is barred: a file system that will not rename over the
// old file takes the rewrite in place instead, and the temporary files that killed saves left
// behind are cleared by the next save, and only those.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "posix_platform/posix_file_system.hpp"
#include "support/scratch_directory.hpp"
#include "support/unprivileged_child.hpp"

namespace kalvor {
namespace {

constexpr std::string_view kOld = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n and a tail that the save cuts off";
constexpr std::string_view kNew = " 250 \r\n 40.5 \r\n 100 \r\n 5 \r\n 60 \r\n";

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_ino;
}

struct RenameRefusal {
  int error;
  bool saves;  // by a rewrite in place
};

void PrintTo(const RenameRefusal& c, std::ostream* out) { *out << strerrorname_np(c.error); }

class RenameRefusalTest : public ::testing::TestWithParam<RenameRefusal> {};

TEST_P(RenameRefusalTest, AFileSystemThatWillNotRenameGetsTheFileRewrittenInPlace) {
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kStayOutside);
  scratch.WriteFile("PARAM.DAT", kOld);
  const ino_t before = InodeOf(scratch / "PARAM.DAT");
  PosixFileSystem files(scratch.Path().string());
  SaveCalls calls = SaveCalls::System();
  const int error = GetParam().error;
  calls.Rename = [error](int, const char*, const char*) {
    errno = error;
    return -1;
  };
  files.SetSaveCalls(calls);

  EXPECT_EQ(files.ReplaceFile("PARAM.DAT", kNew), GetParam().saves);
  EXPECT_EQ(scratch.ReadFile("PARAM.DAT"), GetParam().saves ? kNew : kOld);
  EXPECT_EQ(InodeOf(scratch / "PARAM.DAT"), before) << "the same file";
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"PARAM.DAT"}) << "no temporary file stays";
}

INSTANTIATE_TEST_SUITE_P(Errors, RenameRefusalTest,
                         ::testing::Values(RenameRefusal{EXDEV, true}, RenameRefusal{EPERM, true},
                                           RenameRefusal{ENOTSUP, true}, RenameRefusal{EINVAL, true},
                                           RenameRefusal{EIO, false}),  // a fault of the disk: no second try
                         [](const ::testing::TestParamInfo<RenameRefusal>& each) {
                           return std::string(strerrorname_np(each.param.error));
                         });

// A file named as a save of this user's names its temporary files.
std::string OwnTemporary(std::string_view letters, uid_t uid = ::geteuid()) {
  return "PARAM.DAT.kalvor2-tmp." + std::to_string(uid) + "." + std::string(letters);
}

struct Leftover {
  const char* reason;
  std::string name;
  long ageSeconds;
  bool locked;       // held open and locked, as by a save that is still running
  bool otherOwner;   // owned by another user (only where the test can give files away)
  bool removed;
};

void PrintTo(const Leftover& c, std::ostream* out) { *out << c.reason; }

class LeftoverTest : public ::testing::TestWithParam<Leftover> {};

TEST_P(LeftoverTest, TheNextSaveRemovesOnlyItsOwnStaleTemporaries) {
  const Leftover& c = GetParam();
  if (c.otherOwner && !test::CanBecomeOtherUsers()) GTEST_SKIP() << "giving a file to another user needs root";
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kStayOutside);
  scratch.WriteFile("PARAM.DAT", kOld);
  scratch.WriteFile(c.name, "half a save");
  const std::filesystem::path leftover = scratch / c.name;
  if (c.otherOwner) {
    ASSERT_EQ(::chown(leftover.c_str(), 4321, 4321), 0);
  }
  const timespec when[2] = {{::time(nullptr) - c.ageSeconds, 0}, {::time(nullptr) - c.ageSeconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), when, 0), 0);
  const int held = c.locked ? ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (c.locked) {
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
  }

  PosixFileSystem files(scratch.Path().string());
  EXPECT_TRUE(files.ReplaceFile("PARAM.DAT", kNew));
  if (held >= 0) ::close(held);
  EXPECT_EQ(scratch.ReadFile("PARAM.DAT"), kNew);
  std::vector<std::string> expected{"PARAM.DAT"};
  if (!c.removed) expected.push_back(c.name);
  EXPECT_EQ(scratch.Entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Temporaries, LeftoverTest,
    ::testing::Values(Leftover{"one left by a killed save two minutes ago", OwnTemporary("k2x9ab"), 120, false, false, true},
                      Leftover{"one of a save still running", OwnTemporary("k2x9ab"), 120, true, false, false},
                      Leftover{"one younger than a minute", OwnTemporary("k2x9ab"), 5, false, false, false},
                      Leftover{"one named for the saver but another user's", OwnTemporary("k2x9ab"), 120, false, true, false},
                      Leftover{"one of another user's", OwnTemporary("k2x9ab", 4321), 120, false, false, false},
                      Leftover{"a file of the user's own with a name like it", "PARAM.DAT.kalvor2-tmp.notes", 120, false,
                               false, false}),
    [](const ::testing::TestParamInfo<Leftover>& each) { return "Case" + std::to_string(each.index); });

}  // namespace
}  // namespace kalvor
