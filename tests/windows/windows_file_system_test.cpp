// The files by name through the Windows calls: the parameter file read and replaced whole,
// through a temporary beside it that never stays, and left alone where it may not be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/run_time_error.hpp"
#include "windows/win32.hpp"
#include "windows/windows_file_system.hpp"

namespace kalvor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOld = " 111 \r\n 22 \r\n 333 \r\n 4 \r\n 5 \r\n";
constexpr std::string_view kNew = " 300 \r\n 30 \r\n 301 \r\n 10 \r\n 10 \r\n";

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("kalvor-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(directory_);
  }

  void Write(const char* name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::string Read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ReadThrough(std::string_view name) {
    auto file = files_.OpenForReading(name);
    std::string bytes;
    unsigned char buffer[7];
    while (const std::size_t n = file->Read(buffer)) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
  }

  WindowsFileSystem files_;
  fs::path directory_;
  fs::path previous_;
};

TEST_F(WindowsFileSystemTest, ANewFileHoldsExactlyTheBytesAndNoTemporaryStays) {
  ASSERT_TRUE(files_.ReplaceFile("PARAM.DAT", kNew));
  EXPECT_EQ(Read("PARAM.DAT"), kNew) << "CR LF as given, no text-mode translation";
  EXPECT_EQ(Entries(), std::vector<std::string>{"PARAM.DAT"});
  EXPECT_EQ(ReadThrough("PARAM.DAT"), kNew);
}

TEST_F(WindowsFileSystemTest, AnOldFileIsReplacedWholeAndKeepsItsAttributes) {
  Write("PARAM.DAT", kOld);
  ASSERT_TRUE(SetFileAttributesW(L"PARAM.DAT", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  const DWORD before = GetFileAttributesW(L"PARAM.DAT");
  ASSERT_TRUE(files_.ReplaceFile("PARAM.DAT", kNew));
  EXPECT_EQ(Read("PARAM.DAT"), kNew);
  EXPECT_EQ(GetFileAttributesW(L"PARAM.DAT") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            before & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Entries(), std::vector<std::string>{"PARAM.DAT"});
}

TEST_F(WindowsFileSystemTest, AReadOnlyFileIsLeftAsItIs) {
  Write("PARAM.DAT", kOld);
  ASSERT_TRUE(SetFileAttributesW(L"PARAM.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(files_.ReplaceFile("PARAM.DAT", kNew));
  EXPECT_EQ(Read("PARAM.DAT"), kOld);
  EXPECT_EQ(Entries(), std::vector<std::string>{"PARAM.DAT"});
}

TEST_F(WindowsFileSystemTest, ADirectoryOfTheNameIsLeftAloneAndIsNoFileToRead) {
  fs::create_directory("PARAM.DAT");
  EXPECT_FALSE(files_.ReplaceFile("PARAM.DAT", kNew));
  EXPECT_TRUE(fs::is_directory("PARAM.DAT"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"PARAM.DAT"});
  try {
    files_.OpenForReading("PARAM.DAT");
    ADD_FAILURE() << "a directory was opened";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Message(), failure::kPathFileAccessError);
  }
}

TEST_F(WindowsFileSystemTest, ADeviceNameIsNeitherReadNorWritten) {
  for (const char* device : {"NUL", "CON", "nul.txt"}) {
    EXPECT_FALSE(files_.ReplaceFile(device, kNew)) << device;
    try {
      files_.OpenForReading(device);
      ADD_FAILURE() << device << " was opened";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Message(), failure::kPathFileAccessError) << device;
    }
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(WindowsFileSystemTest, AMissingFileOrFolderIsSaidSo) {
  const struct {
    const char* Name;
    std::string_view Message;
  } cases[] = {{"PARAM.DAT", failure::kFileNotFound}, {"nowhere\\PARAM.DAT", failure::kPathNotFound}};
  for (const auto& c : cases) {
    try {
      files_.OpenForReading(c.Name);
      ADD_FAILURE() << c.Name << " was opened";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Message(), c.Message) << c.Name;
    }
  }
  EXPECT_FALSE(files_.ReplaceFile("nowhere\\PARAM.DAT", kNew)) << "no folder is made";
}

TEST_F(WindowsFileSystemTest, StepBackReadsTheLastBytesAgain) {
  Write("PARAM.DAT", kOld);
  auto file = files_.OpenForReading("PARAM.DAT");
  unsigned char buffer[5];
  ASSERT_EQ(file->Read(buffer), 5u);
  file->StepBack(2);
  ASSERT_EQ(file->Read(buffer), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), std::string(kOld.substr(3, 5)));
}

TEST_F(WindowsFileSystemTest, ANameInUnicodeIsTheSameFile) {
  ASSERT_TRUE(files_.ReplaceFile("bobine \xC2\xB5H.DAT", kNew));  // "bobine µH.DAT" in UTF-8
  EXPECT_TRUE(fs::exists(fs::path(L"bobine \u00B5H.DAT")));
  EXPECT_EQ(ReadThrough("bobine \xC2\xB5H.DAT"), kNew);
}

}  // namespace
}  // namespace kalvor
