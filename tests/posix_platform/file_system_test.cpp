// What the program relies on of a file system, held against the real one (in a scratch
// directory) and the in-memory one of the tests alike, so that a test run in memory means
// what it would mean on a disk.
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/run_time_error.hpp"
#include "testing/memory_file_system.hpp"
#include "posix_platform/posix_file_system.hpp"
#include "support/scratch_directory.hpp"

namespace kalvor {
namespace {

// Runs the same test bodies once for each value of this enum. SetUp builds the chosen file system,
// and the bodies reach it only through files(), so they cannot tell which one they have. They put
// contents in place with ReplaceFile, then read them through the InputFile that OpenForReading
// returns, mostly by way of ReadRest.
enum class Kind { kReal, kInMemory };

void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::kReal ? "Real" : "InMemory"); }

class FileSystemTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kReal) {
      scratch_.emplace(test::ScratchDirectory::Current::kStayOutside);
      files_ = std::make_unique<PosixFileSystem>(scratch_->Path().string());
    } else {
      files_ = std::make_unique<MemoryFileSystem>();
    }
  }

  FileSystem& files() { return *files_; }

  // All that can still be read from `file`, in reads of `step` bytes.
  static std::string ReadRest(InputFile& file, std::size_t step) {
    std::string text;
    std::array<unsigned char, 64> buffer{};
    for (;;) {
      // A read may give fewer bytes than asked for; only a count of 0 ends the loop. `step` must
      // not exceed the buffer's 64 bytes, the limit of first().
      const std::size_t count = file.Read(std::span(buffer).first(step));
      if (count == 0) return text;
      text.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
  }

 private:
  // Declared before files_, so that the file system is destroyed first and the directory it was
  // given second.
  std::optional<test::ScratchDirectory> scratch_;
  std::unique_ptr<FileSystem> files_;
};

TEST_P(FileSystemTest, AMissingFileIsNotFound) {
  try {
    files().OpenForReading("PARAM.DAT");
    ADD_FAILURE() << "opened a file that is not there";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Message(), failure::kFileNotFound);
  }
}

TEST_P(FileSystemTest, AReplacementIsReadBackWholeInReadsOfAnySize) {
  // The explicit length 17 carries the text past its NUL, where a plain literal would stop. With
  // the 100 x's that makes 117 bytes, so even reads of 64 need more than one.
  const std::string bytes = std::string(" 300 \r\n 30 \r\n\x1a\0tail", 17) + std::string(100, 'x');
  ASSERT_TRUE(files().ReplaceFile("PARAM.DAT", "old contents, longer than the new ones"));
  ASSERT_TRUE(files().ReplaceFile("PARAM.DAT", bytes));
  for (const std::size_t step : {1u, 7u, 64u}) {
    EXPECT_EQ(ReadRest(*files().OpenForReading("PARAM.DAT"), step), bytes) << "reads of " << step;
  }
}

TEST_P(FileSystemTest, SteppingBackReadsTheSameBytesAgain) {
  ASSERT_TRUE(files().ReplaceFile("PARAM.DAT", "abcdefgh"));
  const std::unique_ptr<InputFile> file = files().OpenForReading("PARAM.DAT");
  std::array<unsigned char, 5> first{};
  ASSERT_EQ(file->Read(first), 5u);
  // Five bytes are read, so two back is offset 3: "de" comes a second time, then "fgh".
  file->StepBack(2);
  EXPECT_EQ(ReadRest(*file, 64), "defgh");
  EXPECT_EQ(ReadRest(*file, 64), "") << "the end stays the end";
}

TEST_P(FileSystemTest, AnOpenFileKeepsWhatItWasOpenedWithWhenTheNameIsReplaced) {
  ASSERT_TRUE(files().ReplaceFile("PARAM.DAT", "before"));
  const std::unique_ptr<InputFile> file = files().OpenForReading("PARAM.DAT");
  // `file` is still open here; new bytes written into the old contents could show through it.
  ASSERT_TRUE(files().ReplaceFile("PARAM.DAT", "after, and longer"));
  EXPECT_EQ(ReadRest(*file, 64), "before");
  EXPECT_EQ(ReadRest(*files().OpenForReading("PARAM.DAT"), 64), "after, and longer");
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemTest, ::testing::Values(Kind::kReal, Kind::kInMemory),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           // GoogleTest builds test names from this, so it must be unique and hold
                           // only letters, digits or underscores.
                           return kind.param == Kind::kReal ? "Real" : "InMemory";
                         });

}  // namespace
}  // namespace kalvor
