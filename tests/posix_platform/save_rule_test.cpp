// Who a saved PARAM.DAT belongs to afterwards, and whether it is saved at all, under every kind
// of sharing: each case sets a file up as root, saves as the user of the case in a child
// process, and reads back the bytes, owner, group, permission bits and links of the file.
// A save must never hand another user's file to the saver, break its links or drop its
// attributes, and must not refuse a file that the saver may plainly write.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "posix_platform/posix_file_system.hpp"
#include "support/child_process.hpp"
#include "support/scratch_directory.hpp"
#include "support/unprivileged_child.hpp"

namespace kalvor {
namespace {

namespace fs = std::filesystem;

// Drives one test from a table of cases. A row's setup puts files into a fresh directory, the
// directory then gets the row's mode, and a child process running as the row's user calls
// ReplaceFile. Back in the parent, the file named by `inspect` and the set of names in the
// directory are compared with the row, so a refused save is checked as closely as one that
// succeeds.
constexpr std::string_view kOld = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n";
constexpr std::string_view kNew = " 250 \r\n 40.5 \r\n 100 \r\n 5 \r\n 60 \r\n";

constexpr uid_t kOwner = 4321;  // another user, who owns the shared files
constexpr gid_t kGroup = 1234;  // the group the saver shares with them
// Not the owner of kOwner's files, so the group bits decide what this user may do with those of
// kGroup.
const test::User kMember{test::kNobody.Uid, test::kNobody.Gid, {kGroup}};

// The chmod sets the exact mode whatever the umask took away at creation. A failed ASSERT leaves
// only this helper, so the test itself must ask HasFatalFailure afterwards.
void Make(const fs::path& path, std::string_view bytes, uid_t uid, gid_t gid, mode_t mode) {
  test::WriteWholeFile(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// No chown here: the directory stays root's, so the bits for others apply to kMember. 0777 lets it
// create names inside, 0755 and 0555 do not.
void MakeDirectory(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct SaveCase {
  const char* reason;
  mode_t directoryMode;                        // the directory PARAM.DAT stands in
  void (*setup)(const fs::path& directory);
  const test::User* user;
  // Relative to the working directory, and not always PARAM.DAT: it can be the second hard link or
  // the file a symbolic link leads to.
  const char* inspect;                         // the file the save should update
  // With nullopt the test checks only that the name is absent, and the owner, mode and link count
  // of the row go unused.
  std::optional<std::string_view> bytes;       // what it holds afterwards; nothing: no such file
  uid_t uid;
  gid_t gid;
  mode_t mode;
  nlink_t links;
  bool saves;                                  // " *** MEMORIZZATO *** ", else " *** NON SALVATO *** "
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.reason; }

// Permission bits do not normally stop root, so in the row where root saves a 0444 file the
// refusal has to come from ReplaceFile itself.
const SaveCase kCases[] = {
    {"a shared file saved by a member of its group is rewritten and stays its owner's", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, kOwner, kGroup, 0660); }, &kMember, "PARAM.DAT", kNew,
     kOwner, kGroup, 0660, 1, true},
    {"the saver's own file is replaced and stays the saver's", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, 65534, 65534, 0604); }, &kMember, "PARAM.DAT", kNew,
     65534, 65534, 0604, 1, true},
    {"a file with a second name keeps both", 0777,
     [](const fs::path& d) {
       Make(d / "PARAM.DAT", kOld, 65534, 65534, 0644);
       // Renaming a new file over PARAM.DAT would leave copy.dat with the old bytes and one link.
       // Looking at copy.dat for kNew and a count of 2 shows that the shared file was rewritten.
       fs::create_hard_link(d / "PARAM.DAT", d / "copy.dat");
     },
     &kMember, "copy.dat", kNew, 65534, 65534, 0644, 2, true},
    {"the saver's write-only file with a second name is rewritten without reading it", 0777,
     [](const fs::path& d) {
       // Mode 0200 lets the owner write but not read, so a save that first had to open the old
       // file for reading would fail.
       Make(d / "PARAM.DAT", kOld, 65534, 65534, 0200);
       fs::create_hard_link(d / "PARAM.DAT", d / "copy.dat");
     },
     &kMember, "copy.dat", kNew, 65534, 65534, 0200, 2, true},
    {"the saver's writable file in a read-only directory", 0555,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, 65534, 65534, 0644); }, &kMember, "PARAM.DAT", kNew,
     65534, 65534, 0644, 1, true},
    {"a link to a writable file in a read-only directory", 0777,
     [](const fs::path& d) {
       MakeDirectory(d / "fixed", 0755);
       Make(d / "fixed/coil.dat", kOld, 65534, 65534, 0644);
       // The saver cannot create a temporary file beside coil.dat, but its own 0644 file can still
       // be written in place.
       ASSERT_EQ(::chmod((d / "fixed").c_str(), 0555), 0);
       fs::create_symlink("fixed/coil.dat", d / "PARAM.DAT");
     },
     &kMember, "fixed/coil.dat", kNew, 65534, 65534, 0644, 1, true},
    {"another user's group-writable file in a sticky directory", 01777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, kOwner, kGroup, 0664); }, &kMember, "PARAM.DAT", kNew,
     kOwner, kGroup, 0664, 1, true},
    {"a dangling link creates the file it names", 0777,
     [](const fs::path& d) {
       MakeDirectory(d / "store", 0777);
       // The target does not exist yet and is resolved from the directory the link stands in, so
       // the save has to create store/coil.dat.
       fs::create_symlink("store/coil.dat", d / "PARAM.DAT");
     },
     &kMember, "store/coil.dat", kNew, 65534, 65534, 0644, 1, true},
    {"a dangling link into a read-only directory creates nothing", 0777,
     [](const fs::path& d) {
       MakeDirectory(d / "store", 0555);
       fs::create_symlink("store/coil.dat", d / "PARAM.DAT");
     },
     &kMember, "store/coil.dat", std::nullopt, 0, 0, 0, 0, false},
    {"the saver's file without a write bit", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, 65534, 65534, 0444); }, &kMember, "PARAM.DAT", kOld,
     65534, 65534, 0444, 1, false},
    {"a file without a write bit, saved by root", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, kOwner, kGroup, 0444); }, &test::kRoot, "PARAM.DAT", kOld,
     kOwner, kGroup, 0444, 1, false},
    {"another user's file saved by root stays that user's", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, kOwner, kGroup, 0640); }, &test::kRoot, "PARAM.DAT", kNew,
     kOwner, kGroup, 0640, 1, true},
    {"another user's file that the group may only read", 0777,
     [](const fs::path& d) { Make(d / "PARAM.DAT", kOld, kOwner, kGroup, 0640); }, &kMember, "PARAM.DAT", kOld,
     kOwner, kGroup, 0640, 1, false},
    {"a file with an attribute of its own keeps it", 0777,
     [](const fs::path& d) {
       Make(d / "PARAM.DAT", kOld, 65534, 65534, 0644);
       if (::setxattr((d / "PARAM.DAT").c_str(), "user.kalvor", "kept", 4, 0) != 0) {
         // The skip returns from this lambda only; the test body stops because it asks IsSkipped
         // after setup.
         GTEST_SKIP() << "this file system keeps no attributes of the user's";
       }
     },
     &kMember, "PARAM.DAT", kNew, 65534, 65534, 0644, 1, true},
};

class SaveRuleTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRuleTest, KeepsTheFileItsOwnersAndLinksOrRefuses) {
  if (!test::CanBecomeOtherUsers()) GTEST_SKIP() << "setting files up for other users needs root";
  const SaveCase& c = GetParam();
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kOpenToOthers);
  const fs::path directory = scratch / "work";
  MakeDirectory(directory, 0777);
  c.setup(directory);
  // Without this check the test would go on to save after a setup that failed or was skipped.
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(::chmod(directory.c_str(), c.directoryMode), 0);
  const std::set<std::string> before = test::NamesBelow(directory);
  // With a size of 0 getxattr only reports the length of the value, or -1 if there is none. It is
  // asked before the save, since afterwards a lost attribute would look like one never set.
  const bool hadAttribute = ::getxattr((directory / c.inspect).c_str(), "user.kalvor", nullptr, 0) >= 0;

  // The child runs under the other identity, while the parent stays root and can inspect files
  // that the saver may not read, such as the 0200 one.
  const std::optional<int> saved = test::RunAsUser(*c.user, [&directory] {
    PosixFileSystem files(directory.string());
    return files.ReplaceFile("PARAM.DAT", kNew) ? 1 : 0;
  });
  ASSERT_TRUE(saved.has_value()) << "the saver's process did not end normally";
  EXPECT_EQ(*saved == 1, c.saves);

  const fs::path inspected = directory / c.inspect;
  struct stat status {};
  if (!c.bytes) {
    EXPECT_NE(::lstat(inspected.c_str(), &status), 0) << c.inspect << " exists";
  } else {
    EXPECT_EQ(test::ReadWholeFile(inspected), *c.bytes);
    // lstat does not follow links, so a symbolic link left in place of the file would show its own
    // mode and fail.
    ASSERT_EQ(::lstat(inspected.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.uid);
    EXPECT_EQ(status.st_gid, c.gid);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(status.st_nlink, c.links);
    if (status.st_nlink > 1) {
      EXPECT_EQ(test::ReadWholeFile(directory / "PARAM.DAT"), *c.bytes) << "the other name";
    }
    if (hadAttribute) {
      // Zeroed and larger than the four stored bytes, which carry no NUL, so that "kept" is
      // terminated for the string comparison.
      char attribute[8] = {};
      EXPECT_EQ(::getxattr(inspected.c_str(), "user.kalvor", attribute, sizeof attribute), 4) << "the attribute is gone";
      EXPECT_STREQ(attribute, "kept");
    }
  }
  std::set<std::string> expected = before;
  // Only a save through a dangling link may add a name, the one it creates; a leftover temporary
  // file makes the sets differ.
  if (c.bytes && !before.contains(c.inspect)) expected.insert(c.inspect);
  EXPECT_EQ(test::NamesBelow(directory), expected) << "no other file appears, none goes";
}

INSTANTIATE_TEST_SUITE_P(Sharing, SaveRuleTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kalvor
