#include "posix_platform/seal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kalvor {
namespace {

std::span<const unsigned char> Bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The CRC one bit at a time, straight from the polynomial: an oracle that shares no table
// with the code under test.
std::uint32_t BitwiseCrc32(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct CrcCase {
  const char* Text;
  std::uint32_t Expected;
  const char* Reason;
};

constexpr CrcCase kCrcCases[] = {
    {"", 0x00000000u, "nothing"},
    {"a", 0xE8B7BE43u, "one byte: the tail loop alone"},
    {"123456789", 0xCBF43926u, "the standard check value: one block of eight and a tail"},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u, "several blocks and a tail"},
    {"12345678", 0x9AE0DAAFu, "exactly one block, no tail"},
};

TEST(Crc32Test, KnownValues) {
  for (const CrcCase& c : kCrcCases) EXPECT_EQ(Crc32(Bytes(c.Text)), c.Expected) << c.Reason;
}

TEST(Crc32Test, EveryLengthAndAlignmentMatchesTheBitwiseCrcByEveryMethod) {
  // Short pieces take the tables alone; from 64 bytes on, where the processor can, whole
  // 16-byte blocks are folded (from 128 on, 128 and then 32 at a time by the wide folding)
  // and the rest goes through the tables. Each method this processor has is held to the
  // bitwise CRC, so that the one a user's processor picks has been checked too.
  constexpr struct {
    CrcMethod Method;
    const char* Name;
  } kMethods[] = {{CrcMethod::kTables, "tables"}, {CrcMethod::kFolding, "folding"},
                  {CrcMethod::kWideFolding, "wide folding"}};
  std::string text;
  for (int i = 0; i < 1200; ++i) text.push_back(static_cast<char>((i * 151 + 7) & 0xFF));
  for (const auto& method : kMethods) {
    if (!CrcMethodAvailable(method.Method)) continue;
    for (std::size_t start = 0; start < 16; ++start) {
      for (std::size_t length = 0; start + length <= text.size(); length += length < 300 ? 1 : 97) {
        const std::string_view piece = std::string_view(text).substr(start, length);
        ASSERT_EQ(Crc32Using(method.Method, Bytes(piece)), BitwiseCrc32(piece))
            << method.Name << ", from " << start << ", " << length << " bytes";
      }
    }
  }
  EXPECT_TRUE(CrcMethodAvailable(CrcMethod::kTables));
  const std::string_view all = text;
  EXPECT_EQ(Crc32(Bytes(all)), BitwiseCrc32(all)) << "the method Crc32 picks";
}

TEST(Crc32Test, GoesOnFromAnEarlierCrc) {
  const std::string_view whole = "The quick brown fox jumps over the lazy dog";
  for (std::size_t cut = 0; cut <= whole.size(); cut += 5) {
    EXPECT_EQ(Crc32(Bytes(whole.substr(cut)), Crc32(Bytes(whole.substr(0, cut)))), 0x414FA339u) << "cut at " << cut;
  }
}

// A file in a fresh temporary directory, removed with it.
class SealFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvor-seal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string Write(const std::string& name, std::string_view bytes) {
    const std::string path = (directory_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path directory_;
};

TEST_F(SealFileTest, ASealedFilePassesAndAnyChangeFails) {
  const std::string body(100'003, 'k');
  const std::string path = Write("program", body);
  ASSERT_FALSE(FileHasValidSeal(path)) << "not sealed yet";
  ASSERT_TRUE(SealFile(path));
  EXPECT_TRUE(FileHasValidSeal(path));

  std::string sealed = Sealed(Bytes(body));
  sealed[50'000] = 'x';
  EXPECT_FALSE(FileHasValidSeal(Write("altered", sealed))) << "one byte changed";
  EXPECT_FALSE(FileHasValidSeal(Write("cut", Sealed(Bytes(body)).substr(1)))) << "a byte cut from the front";
  EXPECT_FALSE(FileHasValidSeal(Write("empty", ""))) << "an empty file has no seal";
  EXPECT_FALSE(FileHasValidSeal((directory_ / "missing").string())) << "a file that is not there";
  EXPECT_FALSE(FileHasValidSeal(directory_.string())) << "a directory is no executable";
}

}  // namespace
}  // namespace kalvor
