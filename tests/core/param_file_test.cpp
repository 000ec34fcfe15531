// The parameter file over the real file system, in a scratch directory: what a save writes,
// what a start-up reads back from whatever the user's PARAM.DAT holds, and that no failed save
// ever costs the previous file.
#include "core/param_file.hpp"
#include "core/extra_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "posix_platform/posix_file_system.hpp"
#include "support/scratch_directory.hpp"
#include "support/unprivileged_child.hpp"

namespace kalvor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The exact bytes of a saved default file. Each value takes one CR LF line with a blank after the
// number and, for zero and positive values, a blank before it where a minus sign would stand. The
// load cases feed the same text back in, so it serves both as the expected output of a save and as
// input for a load.
constexpr std::string_view kDefaultsFile = " 300 \r\n 30 \r\n 300 \r\n 10 \r\n 10 \r\n";

// The member order matters: the file system is built from the scratch path and the channel from
// the file system, and destruction runs the other way round. The helpers turn a thrown failure
// into a value, so that a test can compare the outcome of two loads with one EXPECT_EQ.
class ParamFileTest : public ::testing::Test {
 protected:
  // The failure message of a load, or nothing when it filled `saved`.
  std::optional<std::string> Load(SavedParams& saved, ParamChannel& from) {
    // Only RunTimeError becomes a message. Any other exception passes through and GoogleTest
    // reports the test as failed, so an unexpected kind of error cannot pass for an ordinary load
    // failure.
    try {
      from.LoadParams(saved);
    } catch (const RunTimeError& failure) {
      return std::string(failure.Message());
    }
    return std::nullopt;
  }
  std::optional<std::string> Load(SavedParams& saved) { return Load(saved, channel); }
  // The same for the read of a named file that the calc command shares with the start-up.
  std::optional<std::string> Read(const std::string& name, SavedParams& saved) {
    // This goes through `files` by name and not through the fixture's channel, so a test can call
    // it while that channel still holds the file open from a load.
    try {
      ReadParamFile(files, name, saved);
    } catch (const RunTimeError& failure) {
      return std::string(failure.Message());
    }
    return std::nullopt;
  }

  std::string ReadFile(const char* name) const { return scratch.ReadFile(name); }
  void WriteFile(const char* name, std::string_view bytes) const { scratch.WriteFile(name, bytes); }
  // The scratch directory's path of `name`.
  std::string At(const char* name) const { return (scratch / name).string(); }

  test::ScratchDirectory scratch{test::ScratchDirectory::Current::kStayOutside};
  PosixFileSystem files{scratch.Path().string()};
  ParamChannel channel{files};  // declared after the directory: closed before it is removed
};

// The lengths add up as 7 + 6 + 7 + 6 + 6 = 32: a three-digit value takes a blank, three digits, a
// blank, CR and LF, and a two-digit value one byte less.
TEST_F(ParamFileTest, TheDefaultsMakeAFileOfFiveLinesIn32Bytes) {
  ASSERT_TRUE(channel.WriteParams(kDefaultParams));
  const std::string bytes = ReadFile("PARAM.DAT");
  EXPECT_EQ(bytes, kDefaultsFile);
  EXPECT_EQ(bytes.size(), 32u);
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"PARAM.DAT"}) << "no temporary file stays";
}

// Values the editing keys reach from the defaults or from loaded values: halves of the
// arrows, zero and below-zero capacitances, steps carried past their bounds.
constexpr SavedParams kReachedByKeys[] = {
    {{300, 30.5f, 300.5f, 0, 10}},        // a half turn and a half millimetre
    {{15, 0.5f, 1.5f, -0.5f, 2009}},      // Page Up from 9.5 pF, the smallest turns and diameter
    {{2991, 1005, 1009.5f, 2009, -10}},   // steps carried past their bounds
    {{1, 1, 4, 0, 0}},                    // every lower bound
    {{999999.5f, 123456.5f, 65536, 1e-7f, 3.4e38f}},  // loaded extremes the keys keep
};

// The comparison is exact, so the printed text must carry enough digits to give back the same
// float, even for 1e-7f and 3.4e38f, which have no exact binary form. From the second round on,
// each save also replaces the file of the round before. A fresh channel does the reading, so
// nothing remembered by the writing one can hide a loss.
TEST_F(ParamFileTest, SavedValuesReadBackExactly) {
  for (const SavedParams& values : kReachedByKeys) {
    ASSERT_TRUE(channel.WriteParams(values));
    ParamChannel next{files};
    SavedParams loaded;
    ASSERT_EQ(Load(loaded, next), std::nullopt) << ReadFile("PARAM.DAT");
    EXPECT_EQ(loaded, values) << ReadFile("PARAM.DAT");
  }
}

// A fraction below one is written without its leading zero, and the minus sign takes the place of
// the leading blank: -0.5 becomes "-.5 " while 0 becomes " 0 ".
TEST_F(ParamFileTest, AHalfTurnIsWrittenAsItsFourCharacters) {
  ASSERT_TRUE(channel.WriteParams(SavedParams{{300, 30.5f, 300, -0.5f, 0}}));
  EXPECT_EQ(ReadFile("PARAM.DAT"), " 300 \r\n 30.5 \r\n 300 \r\n-.5 \r\n 0 \r\n");
}

// Commas, blanks and bare LF line ends all separate fields here. The sixth number, 7, is never
// loaded, so the save drops it: the file shrinks to the five values in their fixed form. The save
// uses the channel that the load left open.
TEST_F(ParamFileTest, AFileInAnyReadableFormIsRewrittenInPrintForm) {
  WriteFile("PARAM.DAT", "250,40.5,  100 ,-2\n60\n7\n");
  SavedParams loaded;
  ASSERT_EQ(Load(loaded), std::nullopt);
  ASSERT_TRUE(channel.WriteParams(loaded));
  EXPECT_EQ(ReadFile("PARAM.DAT"), " 250 \r\n 40.5 \r\n 100 \r\n-2 \r\n 60 \r\n");
  ParamChannel next{files};
  SavedParams reloaded;
  ASSERT_EQ(Load(reloaded, next), std::nullopt);
  EXPECT_EQ(reloaded, (SavedParams{{250, 40.5f, 100, -2, 60}}));
}

// What start-up makes of a PARAM.DAT: the values loaded, or the failure that sends the panel
// to the defaults.
struct LoadCase {
  const char* reason;
  // An absent file and an empty one are different cases with different failures, hence the
  // optional around the string.
  std::optional<std::string> bytes;  // nothing: there is no PARAM.DAT
  // When this is empty the load must fail, and only then is `failure` compared.
  std::optional<SavedParams> loaded;
  std::string_view failure;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing case would be reported as a dump of the struct's raw bytes
// instead of its reason.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.reason; }

// The last cases sit on the 64 KiB limit of 65536 bytes. "250,40,100,5," has 13 bytes, so 65536 -
// 13 - 2 blanks leave room for two more: of "6000" only "60" is read. "250,40,100,5,60" has 15
// bytes and after 65536 - 15 blanks ends exactly at the limit, so it is read whole. The binary
// case needs its `s` suffix, since a plain literal would end at the first zero byte. The failing
// numbers lie just or far past a type's range: 1E39 for a single, 1D400 for a double, 40000 for 16
// bits.
std::vector<LoadCase> LoadCases() {
  const std::optional<SavedParams> fails;
  return {
      {"the program's own file", std::string(kDefaultsFile), kDefaultParams, {}},
      {"no file", std::nullopt, fails, failure::kFileNotFound},
      {"an empty file", "", fails, failure::kInputPastEndOfFile},
      {"four fields and nothing after them", " 250 \r\n 40 \r\n 100 \r\n 5 \r\n", fails,
       failure::kInputPastEndOfFile},
      {"four fields and an empty line: the empty line is the fifth, 0", " 250 \r\n 40 \r\n 100 \r\n 5 \r\n\r\n",
       SavedParams{{250, 40, 100, 5, 0}}, {}},
      {"a word in place of CapMin reads as 0", " 250 \r\n 40 \r\n 100 \r\ncondensatore\r\n 60 \r\n",
       SavedParams{{250, 40, 100, 0, 60}}, {}},
      {"the number at the start of a field, the rest ignored", "250mm\r\n40spire\r\n100\r\n5\r\n60\r\n",
       SavedParams{{250, 40, 100, 5, 60}}, {}},
      {"a Turns of 0 loads; panel entry is what fails", " 300 \r\n 0 \r\n 300 \r\n 10 \r\n 10 \r\n",
       SavedParams{{300, 0, 300, 10, 10}}, {}},
      {"values outside the key ranges are used unchanged", " 300 \r\n 5000 \r\n 300 \r\n-3 \r\n 10 \r\n",
       SavedParams{{300, 5000, 300, -3, 10}}, {}},
      {"a number beyond the single range", " 300 \r\n 30 \r\n 1E39 \r\n 10 \r\n 10 \r\n", fails,
       failure::kOverflow},
      {"a number beyond the double range", " 300 \r\n 30 \r\n 1D400 \r\n 10 \r\n 10 \r\n", fails,
       failure::kOverflow},
      {"a % number outside the 16-bit range", " 300 \r\n 40000% \r\n 300 \r\n 10 \r\n 10 \r\n", fails,
       failure::kTypeMismatch},
      {"a huge file of blanks ends before the first field", std::string(8 << 20, ' '), fails,
       failure::kInputPastEndOfFile},
      {"binary garbage: five fields that are no numbers", "\x01\x02\xff\xfe,\x80\x90\x00\x7f,\x00\x00,\xc3\xa9,\x1b[?\x07"s,
       SavedParams{{0, 0, 0, 0, 0}}, {}},
      {"LF-only lines read like CR LF ones", " 250 \n 40.5 \n 100 \n 5 \n 60 \n", SavedParams{{250, 40.5f, 100, 5, 60}},
       {}},
      {"LF CR line ends read like CR LF ones", " 250 \n\r 40.5 \n\r 100 \n\r 5 \n\r 60 \n\r",
       SavedParams{{250, 40.5f, 100, 5, 60}}, {}},
      {"a Ctrl-Z in the middle ends the file", " 250 \r\n 40 \r\n 100 \x1a\r\n 5 \r\n 60 \r\n", fails,
       failure::kInputPastEndOfFile},
      {"a Ctrl-Z after the fifth field is never reached", " 250 \r\n 40 \r\n 100 \r\n 5 \r\n 60 \r\n\x1a\x01", 
       SavedParams{{250, 40, 100, 5, 60}}, {}},
      {"five numbers on one line, comma separated", "250,40,100,5,60\r\n", SavedParams{{250, 40, 100, 5, 60}}, {}},
      {"six numbers: the first five", "250 40 100 5 60 70\r\n", SavedParams{{250, 40, 100, 5, 60}}, {}},
      {"no line end after the fifth field", " 250 \r\n 40 \r\n 100 \r\n 5 \r\n 60", SavedParams{{250, 40, 100, 5, 60}},
       {}},
      {"fields past the first 64 KiB are never read", std::string(64 << 10, ' ') + "250,40,100,5,60\r\n", fails,
       failure::kInputPastEndOfFile},
      {"a field that runs past the first 64 KiB ends there, as at the end of the file",
       "250,40,100,5," + std::string((64 << 10) - 13 - 2, ' ') + "6000\r\n", SavedParams{{250, 40, 100, 5, 60}}, {}},
      {"fields that end just within the first 64 KiB are read whole",
       std::string((64 << 10) - 15, ' ') + "250,40,100,5,60", SavedParams{{250, 40, 100, 5, 60}}, {}},
  };
}

class LoadTest : public ParamFileTest, public ::testing::WithParamInterface<LoadCase> {};

// Each case runs through both ways of reading, first the channel and then the named read, and ends
// with a look at the directory, since neither may alter what the user has there.
TEST_P(LoadTest, LoadsTheValuesOrFailsForTheDefaults) {
  const LoadCase& c = GetParam();
  // With no bytes the file is not created at all, which is what separates "no file" from "an empty
  // file".
  if (c.bytes) WriteFile("PARAM.DAT", *c.bytes);
  SavedParams saved;
  const std::optional<std::string> failure = Load(saved);
  if (c.loaded) {
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(saved, *c.loaded);
    EXPECT_TRUE(channel.IsOpen()) << "the channel stays open until a save";
  } else {
    // An empty optional never equals a string, so a load that wrongly succeeds fails this check as
    // well.
    EXPECT_EQ(failure, std::string(c.failure));
  }
  // The named read takes the same values, or fails with the same message.
  SavedParams read;
  // The two optionals are compared whole: both reads must succeed, or both must fail with the same
  // message. The channel may still hold the file open at this point.
  EXPECT_EQ(Read("PARAM.DAT", read), failure);
  if (c.loaded) {
    EXPECT_EQ(read, *c.loaded);
  }
  // Reading changes nothing on disk.
  if (c.bytes) {
    EXPECT_EQ(ReadFile("PARAM.DAT"), *c.bytes);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"PARAM.DAT"});
  } else {
    // Opening a missing file for reading must not create it.
    EXPECT_TRUE(scratch.Entries().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadTest, ::testing::ValuesIn(LoadCases()));

#ifdef __linux__
// Where the open channel stands, as the system sees it.
std::optional<long> ChannelOffset() {
  // Each entry here is a link named after a descriptor number and pointing to what that descriptor
  // has open. The first one whose target is called PARAM.DAT is taken, so a test must not hold two
  // such files open at once.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    // Descriptors whose link cannot be read are passed over, and those for pipes, sockets or other
    // files fail the name comparison.
    if (error || target.filename() != "PARAM.DAT") continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    // This stays -1 if no "pos:" key turns up: the loop then ends with the stream in a failed
    // state, and the extraction after it leaves the variable untouched. No expected offset is
    // negative, so the comparison fails visibly.
    long position = -1;
    while (info >> key && key != "pos:") {
    }
    info >> position;
    return position;
  }
  // No descriptor has the file open, which is how the test sees that a save has really closed the
  // channel.
  return std::nullopt;
}
#endif

// The offsets can be counted by hand. " 1 \r\n" has 5 bytes, so five lines end at 25. "1,2,3,4,5,"
// ends at 10. In "1 2 3 4 5   6" the fifth digit is byte 9 and three blanks follow, so the
// position is 12, right at the 6. The position comes from the system, so bytes read ahead and not
// given back would show up here.
TEST_F(ParamFileTest, TheChannelStaysOpenJustAfterTheFifthFieldUntilASave) {
#ifndef __linux__
  GTEST_SKIP() << "reads the file offset from /proc";
#else
  struct Case {
    const char* reason;
    std::string_view bytes;
    long offset;
  } constexpr kCases[] = {
      {"one per line: the fifth line end is taken with its field", " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 5 \r\n 6 \r\n", 25},
      {"on one line: the comma after the fifth is taken", "1,2,3,4,5,6,7", 10},
      {"blanks after the fifth: the next field's start is given back", "1 2 3 4 5   6", 12},
  };
  for (const Case& c : kCases) {
    WriteFile("PARAM.DAT", c.bytes);
    // A new channel for each case starts from a closed state. The fixture's own channel is not
    // used in this test, so it adds no second descriptor on PARAM.DAT.
    ParamChannel reading{files};
    SavedParams saved;
    ASSERT_EQ(Load(saved, reading), std::nullopt) << c.reason;
    EXPECT_EQ(ChannelOffset(), c.offset) << c.reason;
    ASSERT_TRUE(reading.WriteParams(saved));
    EXPECT_FALSE(reading.IsOpen()) << c.reason;
    EXPECT_EQ(ChannelOffset(), std::nullopt) << c.reason;
  }
#endif
}

// Names that lead anywhere but to a regular file are not read, and reading them never blocks.
TEST_F(ParamFileTest, OnlyARegularFileIsRead) {
  WriteFile("real.dat", kDefaultsFile);
  struct Case {
    const char* reason;
    // Builds the case's PARAM.DAT inside the given directory. An ASSERT in such a function leaves
    // only that function, not the test.
    void (*make)(const fs::path& directory);
    bool loads;
  } const kCases[] = {
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "PARAM.DAT"); }, false},
      {"a FIFO, which would block an open without a writer",
       [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "PARAM.DAT").c_str(), 0600), 0); }, false},
      {"a link to a FIFO",
       [](const fs::path& d) {
         ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", d / "PARAM.DAT");
       },
       false},
      {"a link to an endless device", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "PARAM.DAT"); }, false},
      {"a link to a directory", [](const fs::path& d) { fs::create_symlink(".", d / "PARAM.DAT"); }, false},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink("nowhere", d / "PARAM.DAT"); }, false},
      {"a link to a regular file is followed", [](const fs::path& d) { fs::create_symlink("real.dat", d / "PARAM.DAT"); },
       true},
      {"a link to a file that calls itself regular but reads on for ever: only its start is read",
       [](const fs::path& d) { fs::create_symlink("/proc/self/pagemap", d / "PARAM.DAT"); }, false},
  };
  for (const Case& c : kCases) {
    c.make(scratch.Path());
    ParamChannel reading{files};
    SavedParams saved;
    // If the open of a FIFO blocked, the test would hang here and never reach an expectation.
    const std::optional<std::string> failure = Load(saved, reading);
    EXPECT_EQ(failure.has_value(), !c.loads) << c.reason;
    SavedParams read;
    EXPECT_EQ(Read("PARAM.DAT", read), failure) << c.reason << ": the named read refuses alike";
    if (c.loads) {
      EXPECT_EQ(saved, kDefaultParams) << c.reason;
      EXPECT_EQ(read, kDefaultParams) << c.reason;
    }
    // Removing a link takes away the link and not its target, so real.dat survives for the next
    // cases. Where a case made no pipe, the second removal finds nothing, and that is not an
    // error.
    fs::remove(At("PARAM.DAT"));
    fs::remove(At("pipe"));
  }
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"real.dat"});
}

// A save that cannot happen: the previous PARAM.DAT stays as it was, and nothing else appears.
class FailedSaveTest : public ParamFileTest {
 protected:
  // All five values differ from those of kNewValues, so even a partly overwritten file is noticed.
  // This text has 30 bytes and the new one 33.
  static constexpr std::string_view kOldFile = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n";
  static constexpr SavedParams kNewValues{{250, 40.5f, 100, 5, 60}};

  void ExpectNothingChanged(const std::vector<std::string>& entries) {
    EXPECT_EQ(scratch.Entries(), entries) << "no temporary file stays";
    // The content check is skipped where there is no file yet or where a directory bears the name;
    // then the entry list alone decides.
    if (fs::is_regular_file(At("PARAM.DAT"))) {
      EXPECT_EQ(ReadFile("PARAM.DAT"), kOldFile);
    }
  }
};

// Permissions bind root in no way, so these saves are made by an unprivileged user.
TEST_F(FailedSaveTest, AReadOnlyFileIsNotReplaced) {
  test::AsUnprivilegedUser(scratch.Path(), [&] {
    WriteFile("PARAM.DAT", kOldFile);
    // Mode 0444: nobody may write the file, though the directory still allows a rename over it. A
    // save that looked only at whether the rename works would replace it.
    fs::permissions(At("PARAM.DAT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(channel.WriteParams(kNewValues));
    ExpectNothingChanged({"PARAM.DAT"});
  });
  // The file's own bits decide, not only the saver's rights: root keeps it as it is too.
  WriteFile("PARAM.DAT", kOldFile);
  fs::permissions(At("PARAM.DAT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(channel.WriteParams(kNewValues)) << "by the test's own user";
  ExpectNothingChanged({"PARAM.DAT"});
}

// A read-only directory takes no new file, but a writable file in it is rewritten where it stands.
TEST_F(FailedSaveTest, NothingIsWrittenIntoAReadOnlyDirectory) {
  test::AsUnprivilegedUser(scratch.Path(), [&] {
    // Creating, renaming and removing names needs write permission on the directory, so taking it
    // away rules out a temporary file. Only the owner's write bit goes; the other bits stay.
    fs::permissions(scratch.Path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(channel.WriteParams(kNewValues)) << "no file yet";
    // The bit is put back before the next step because WriteFile has to create PARAM.DAT in this
    // directory.
    fs::permissions(scratch.Path(), fs::perms::owner_write, fs::perm_options::add);
    ExpectNothingChanged({});

    WriteFile("PARAM.DAT", kOldFile);
    fs::permissions(scratch.Path(), fs::perms::owner_write, fs::perm_options::remove);
    // Writing into an existing file needs only the file's own permission, so the save succeeds by
    // rewriting it in place.
    EXPECT_TRUE(channel.WriteParams(kNewValues)) << "over a writable file";
    fs::permissions(scratch.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"PARAM.DAT"});
    EXPECT_EQ(ReadFile("PARAM.DAT"), ParamFileText(kNewValues));
  });
}

TEST_F(FailedSaveTest, ADirectoryNamedLikeTheFileIsLeftAlone) {
  fs::create_directory(At("PARAM.DAT"));
  EXPECT_FALSE(channel.WriteParams(kNewValues));
  EXPECT_TRUE(fs::is_directory(At("PARAM.DAT")));
  ExpectNothingChanged({"PARAM.DAT"});
}

// Failures of the disk itself, made through the save's system calls so that they happen as
// root too.
// A file is replaced by a rename where it can be, and rewritten in place where it has a second
// name (or another owner); each fault applies to the ways that make that call.
enum class Way { kBoth, kRenameOnly, kInPlaceOnly };

struct DiskFault {
  const char* reason;
  // Replaces one call in the set and leaves the others as they are. The lambdas capture nothing,
  // so they convert to plain function pointers and the table can be constexpr.
  void (*install)(SaveCalls& calls);
  Way way = Way::kBoth;
};

void PrintTo(const DiskFault& c, std::ostream* out) { *out << c.reason; }

// The fakes report an error as the real calls do, with -1 and errno set. The write that returns 0
// sets no error at all: a save loop that simply tried again would never end, so zero progress has
// to count as a failure.
constexpr DiskFault kDiskFaults[] = {
    {"the disk is full at the first write",
     [](SaveCalls& calls) { calls.Write = [](int, const char*, std::size_t) -> long { errno = ENOSPC; return -1; }; }},
    {"the disk fills after part of the file",
     [](SaveCalls& calls) {
       calls.Write = [written = false](int fd, const char* bytes, std::size_t) mutable -> long {
         // std::exchange returns the old flag, so the first call falls through and really writes 9
         // bytes, fewer than the new text has. The next call finds the flag set and fails, which
         // leaves a half-written file for the save to deal with.
         if (std::exchange(written, true)) { errno = ENOSPC; return -1; }
         return ::write(fd, bytes, 9);
       };
     }},
    {"a write that makes no progress", [](SaveCalls& calls) { calls.Write = [](int, const char*, std::size_t) -> long { return 0; }; }},
    {"flushing to disk fails", [](SaveCalls& calls) { calls.Sync = [](int) { errno = EIO; return -1; }; }},
    {"the rename fails", [](SaveCalls& calls) { calls.Rename = [](int, const char*, const char*) { errno = EIO; return -1; }; },
     Way::kRenameOnly},
    {"a file-size limit stops the writes", [](SaveCalls& calls) {
       calls.Write = [](int, const char*, std::size_t) -> long { errno = EFBIG; return -1; }; }},
    {"cutting the rewritten file to length fails",
     [](SaveCalls& calls) { calls.Truncate = [](int, off_t) { errno = EIO; return -1; }; }, Way::kInPlaceOnly},
};

class DiskFaultTest : public FailedSaveTest, public ::testing::WithParamInterface<DiskFault> {};

// The descriptors open in this process.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_P(DiskFaultTest, KeepsThePreviousFileAndLeavesNoTemporaryFile) {
  const std::size_t descriptors = OpenDescriptors();
  SaveCalls calls = SaveCalls::System();
  GetParam().install(calls);
  files.SetSaveCalls(calls);

  if (GetParam().way != Way::kInPlaceOnly) {
    EXPECT_FALSE(channel.WriteParams(kNewValues)) << "no file yet";
    ExpectNothingChanged({});

    WriteFile("PARAM.DAT", kOldFile);
    SavedParams loaded;
    ASSERT_EQ(Load(loaded), std::nullopt);
    EXPECT_FALSE(channel.WriteParams(kNewValues)) << "over the loaded file";
    ExpectNothingChanged({"PARAM.DAT"});
  }
  if (GetParam().way != Way::kRenameOnly) {
    // Longer and shorter than the new text: the old bytes come back, and its old length.
    for (const std::string& old : {std::string(kOldFile), std::string(kOldFile) + std::string(100, '9')}) {
      WriteFile("PARAM.DAT", old);
      fs::remove(At("second.dat"));
      fs::create_hard_link(At("PARAM.DAT"), At("second.dat"));
      EXPECT_FALSE(channel.WriteParams(kNewValues)) << "over a file with two names, of " << old.size() << " bytes";
      EXPECT_EQ(ReadFile("PARAM.DAT"), old);
      EXPECT_EQ(fs::hard_link_count(At("PARAM.DAT")), 2u);
      EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"PARAM.DAT", "second.dat"})) << "no temporary file stays";
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed save leaves no descriptor open";
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultTest, ::testing::ValuesIn(kDiskFaults));

TEST_F(ParamFileTest, ShortWritesAreContinuedToTheEnd) {
  SaveCalls calls = SaveCalls::System();
  // Each call takes a single byte however many are offered, so the 32-byte file needs 32 calls,
  // and the save must go on from where the last one stopped.
  calls.Write = [](int fd, const char* bytes, std::size_t) -> long { return ::write(fd, bytes, 1); };
  files.SetSaveCalls(calls);
  ASSERT_TRUE(channel.WriteParams(kDefaultParams));
  EXPECT_EQ(ReadFile("PARAM.DAT"), kDefaultsFile);

  // The same when the file is rewritten in place, over a longer old text that is cut off.
  WriteFile("PARAM.DAT", std::string(kDefaultsFile) + "and a long tail that the save cuts off");
  fs::create_hard_link(At("PARAM.DAT"), At("second.dat"));
  ASSERT_TRUE(channel.WriteParams(kDefaultParams));
  EXPECT_EQ(ReadFile("PARAM.DAT"), kDefaultsFile);
  // The text appears under the other name too, which proves the file was rewritten and not
  // replaced.
  EXPECT_EQ(ReadFile("second.dat"), kDefaultsFile);
}

mode_t PermissionBits(const std::string& name) {
  // Zeroed first, so if stat fails the function returns 0 and not a stray value.
  struct stat status {};
  EXPECT_EQ(::stat(name.c_str(), &status), 0);
  // The mask drops the file type that st_mode also holds and keeps the permission bits along with
  // the set-ID and sticky bits.
  return status.st_mode & 07777;
}

TEST_F(ParamFileTest, ASaveKeepsThePermissionBitsOfTheFileItReplaces) {
  WriteFile("PARAM.DAT", "1 2 3 4 5");
  // 0604 gives others more than the group, which the usual umasks do not produce, so the bits can
  // only match if the save carries them over. chmod sets them exactly, as the umask does not apply
  // to it.
  ASSERT_EQ(::chmod(At("PARAM.DAT").c_str(), 0604), 0);
  ASSERT_TRUE(channel.WriteParams(kDefaultParams));
  EXPECT_EQ(PermissionBits(At("PARAM.DAT")), 0604u);
}

TEST_F(ParamFileTest, ANewFileGetsTheUsualBitsUnderTheUmask) {
  // An ordinary new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask
  // belongs to the whole process, so it is restored before the ASSERT, which could leave the test
  // early and pass the changed mask on to later tests.
  const mode_t previous = ::umask(027);
  const bool saved = channel.WriteParams(kDefaultParams);
  ::umask(previous);
  ASSERT_TRUE(saved);
  EXPECT_EQ(PermissionBits(At("PARAM.DAT")), 0640u);
}

TEST_F(ParamFileTest, ASaveThroughALinkUpdatesTheFileItNamesAndKeepsTheLink) {
  fs::create_directory(At("store"));
  WriteFile("store/coil.dat", "1 2 3 4 5");
  fs::create_symlink("store/coil.dat", At("PARAM.DAT"));
  ASSERT_TRUE(channel.WriteParams(kDefaultParams));
  EXPECT_TRUE(fs::is_symlink(At("PARAM.DAT")));
  EXPECT_EQ(ReadFile("store/coil.dat"), kDefaultsFile);
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"PARAM.DAT", "store"}));
  std::vector<std::string> stored;
  // The store directory is listed as well, because a temporary file made next to the link's target
  // would not appear among the scratch directory's own entries.
  for (const fs::directory_entry& entry : fs::directory_iterator(At("store"))) stored.push_back(entry.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"coil.dat"});
}

// The second page's file goes through the same save: the bytes it writes read back, a file
// without a write bit is kept, a link is followed and stays, and no temporary file is left.
TEST_F(ParamFileTest, TheSecondPagesFileIsSavedTheSameWay) {
  constexpr ExtraInputs kInputs{{0.8f, 2, 2.5f, 7.5f, 7.1f, 2, 0.47f, 3.5f, 3.8f, 2}};
  ASSERT_TRUE(WriteExtraFile(files, kInputs));
  EXPECT_EQ(ReadFile("PARAM2.DAT"), ExtraFileText(kInputs));
  ExtraInputs read;
  EXPECT_EQ(ReadExtraFile(files, read), ExtraFileRead::kLoaded);
  EXPECT_EQ(read, kInputs);
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"PARAM2.DAT"});

  fs::permissions(At("PARAM2.DAT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(WriteExtraFile(files, kDefaultExtras));
  EXPECT_EQ(ReadFile("PARAM2.DAT"), ExtraFileText(kInputs));
  fs::remove(At("PARAM2.DAT"));

  fs::create_directory(At("store"));
  WriteFile("store/wire.dat", "old");
  fs::create_symlink("store/wire.dat", At("PARAM2.DAT"));
  ASSERT_TRUE(WriteExtraFile(files, kInputs));
  EXPECT_TRUE(fs::is_symlink(At("PARAM2.DAT")));
  EXPECT_EQ(ReadFile("store/wire.dat"), ExtraFileText(kInputs));
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"PARAM2.DAT", "store"}));
}

}  // namespace
}  // namespace kalvor
