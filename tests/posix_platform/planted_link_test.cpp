// A PARAM.DAT that someone else has made a symbolic link, in a directory that everyone may write
// (a sticky one, like the system's temporary directory): the save and the start-up read follow
// the same rule as the kernel's protected_symlinks, so that a link planted by another user never
// makes the saver read or write a file elsewhere, while the saver's own links are followed and
// kept. Each case sets the files up as root, then reads and saves as the user of the case in a
// child process, and looks at the file the save should update, at the victim it must not touch
// and at every name in both directories.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "posix_platform/posix_file_system.hpp"
#include "support/child_process.hpp"
#include "support/scratch_directory.hpp"
#include "support/unprivileged_child.hpp"

namespace kalvor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOld = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n";
constexpr std::string_view kNew = " 250 \r\n 40.5 \r\n 100 \r\n 5 \r\n 60 \r\n";
constexpr std::string_view kSecret = "the victim's own bytes\n";

constexpr uid_t kOther = 4321;  // the user who plants the links
constexpr uid_t kSaver = test::kUnprivilegedId;

void Make(const fs::path& path, std::string_view bytes, uid_t uid, mode_t mode) {
  test::WriteWholeFile(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void Link(const fs::path& target, const fs::path& link, uid_t owner) {
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
}

void MakeDirectory(const fs::path& path, uid_t owner, mode_t mode) {
  fs::create_directory(path);
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The sticky directory `d` (root's, mode 1777) where PARAM.DAT stands; the victim's directory
// `v` (root's, 0755) holds "secret", a file of root's.
struct LinkCase {
  const char* reason;
  void (*setup)(const fs::path& d, const fs::path& v);
  const test::User* user;
  // The other user's move, made between the start-up read and the save or during the save's
  // first write, by a saver that is root (one that is not could not make it).
  void (*meanwhile)(const fs::path& d, const fs::path& v);
  bool duringWrite;
  bool reads;                          // the start-up read gives the file's bytes (kOld)
  bool saves;
  const char* updated;                 // below the scratch directory: where kNew lands, if it does
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.reason; }

const LinkCase kCases[] = {
    {"the saver's own link is followed and stays a link",
     [](const fs::path& d, const fs::path&) {
       MakeDirectory(d / "mine", kSaver, 0755);
       Make(d / "mine/coil.dat", kOld, kSaver, 0644);
       Link("mine/coil.dat", d / "PARAM.DAT", kSaver);
     },
     &test::kNobody, nullptr, false, true, true, "sticky/mine/coil.dat"},
    {"the saver's own link through the saver's own directory link",
     [](const fs::path& d, const fs::path&) {
       MakeDirectory(d / "real", kSaver, 0755);
       Make(d / "real/coil.dat", kOld, kSaver, 0644);
       Link("real", d / "mine", kSaver);
       Link("mine/coil.dat", d / "PARAM.DAT", kSaver);
     },
     &test::kNobody, nullptr, false, true, true, "sticky/real/coil.dat"},
    {"another user's link to root's file is not followed by root",
     [](const fs::path& d, const fs::path& v) { Link(v / "secret", d / "PARAM.DAT", kOther); }, &test::kRoot,
     nullptr, false, false, false, nullptr},
    {"another user's dangling link makes root create nothing",
     [](const fs::path& d, const fs::path& v) { Link(v / "created", d / "PARAM.DAT", kOther); }, &test::kRoot,
     nullptr, false, false, false, nullptr},
    {"a link swapped in while the program runs",
     [](const fs::path& d, const fs::path&) { Make(d / "PARAM.DAT", kOld, kOther, 0666); }, &test::kRoot,
     [](const fs::path& d, const fs::path& v) {
       Link(v / "secret", d / "swap", kOther);
       fs::rename(d / "swap", d / "PARAM.DAT");
     },
     false, true, false, nullptr},
    {"root's own link into a directory that is another user's link",
     [](const fs::path& d, const fs::path& v) {
       Link(v, d / "shared", kOther);
       Link("shared/secret", d / "PARAM.DAT", 0);
     },
     &test::kRoot, nullptr, false, false, false, nullptr},
    {"the directory of root's own link swapped for another user's link during the save",
     [](const fs::path& d, const fs::path&) {
       MakeDirectory(d / "mine", 0, 0755);
       Make(d / "mine/coil.dat", kOld, 0, 0644);
       Link("mine/coil.dat", d / "PARAM.DAT", 0);
     },
     &test::kRoot,
     [](const fs::path& d, const fs::path& v) {
       fs::rename(d / "mine", d / "moved");
       Link(v, d / "mine", kOther);
     },
     true, true, true, "sticky/moved/coil.dat"},
};

// Every name below `root`, with what a link leads to.
std::set<std::string> Tree(const fs::path& root) { return test::NamesBelow(root, true); }

class PlantedLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLinkTest, FollowsOnlyTheLinksTheSaverMayFollow) {
  if (!test::CanBecomeOtherUsers()) GTEST_SKIP() << "links of other users need root to set up";
  const LinkCase& c = GetParam();
  const test::ScratchDirectory scratch(test::ScratchDirectory::Current::kOpenToOthers);
  const fs::path sticky = scratch / "sticky";
  const fs::path victim = scratch / "victim";
  MakeDirectory(sticky, 0, 01777);
  MakeDirectory(victim, 0, 0755);
  Make(victim / "secret", kSecret, 0, 0600);
  c.setup(sticky, victim);
  if (HasFatalFailure()) return;
  const std::set<std::string> victimBefore = Tree(victim);

  // Bit 1: the read gave the old bytes; bit 2: the read gave anything; bit 4: the save.
  const std::optional<int> outcome = test::RunAsUser(*c.user, [&] {
    PosixFileSystem files(sticky.string());
    int result = 0;
    try {
      const std::unique_ptr<InputFile> file = files.OpenForReading("PARAM.DAT");
      std::string bytes(4096, '\0');
      bytes.resize(file->Read({reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()}));
      result |= 2;
      if (bytes == kOld) result |= 1;
    } catch (const RunTimeError&) {
    }
    SaveCalls calls = SaveCalls::System();
    if (c.meanwhile && c.duringWrite) {
      calls.Write = [&, first = true](int fd, const char* bytes, std::size_t count) mutable -> long {
        if (std::exchange(first, false)) c.meanwhile(sticky, victim);
        return ::write(fd, bytes, count);
      };
    }
    files.SetSaveCalls(calls);
    if (c.meanwhile && !c.duringWrite) c.meanwhile(sticky, victim);
    if (files.ReplaceFile("PARAM.DAT", kNew)) result |= 4;
    return result;
  });
  ASSERT_TRUE(outcome.has_value()) << "the saver's process did not end normally";

  EXPECT_EQ((*outcome & 3) == 3, c.reads) << "the start-up read";
  if (!c.reads) {
    EXPECT_EQ(*outcome & 2, 0) << "the start-up read gave bytes from elsewhere";
  }
  EXPECT_EQ((*outcome & 4) != 0, c.saves) << "the save";
  EXPECT_EQ(test::ReadWholeFile(victim / "secret"), kSecret) << "the victim";
  EXPECT_EQ(Tree(victim), victimBefore) << "no name appears in the victim's directory, none goes";
  if (c.updated) {
    EXPECT_EQ(test::ReadWholeFile(scratch / c.updated), kNew) << c.updated;
  }
  for (const std::string& name : Tree(sticky)) {
    const std::string entry = name.substr(0, name.find(" -> "));
    EXPECT_EQ(entry.find("tmp"), std::string::npos) << "a temporary file stays: " << name;
  }
  struct stat link {};
  ASSERT_EQ(::lstat((sticky / "PARAM.DAT").c_str(), &link), 0);
  if (c.saves) {
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the saver's link stays a link";
  }
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kalvor
