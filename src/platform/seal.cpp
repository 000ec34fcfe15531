#include "platform/seal.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kalvor {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

std::uint32_t ReadLittleEndian(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppendLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool EndsInSeal(std::span<const unsigned char> file) {
  return file.size() >= kSealSize &&
         std::memcmp(file.data() + file.size() - kSealSize, kSealMagic, sizeof kSealMagic) == 0;
}

std::vector<unsigned char> ReadAll(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::uint32_t Crc32(std::span<const unsigned char> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const unsigned char b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool HasValidSeal(std::span<const unsigned char> file) {
  if (!EndsInSeal(file)) return false;
  const std::size_t bodySize = file.size() - kSealSize;
  const unsigned char* trailer = file.data() + bodySize;
  return ReadLittleEndian(trailer + 8) == Crc32(file.first(bodySize)) &&
         ReadLittleEndian(trailer + 12) == static_cast<std::uint32_t>(bodySize);
}

std::string Sealed(std::span<const unsigned char> file) {
  const std::span<const unsigned char> body = EndsInSeal(file) ? file.first(file.size() - kSealSize) : file;
  std::string out(body.begin(), body.end());
  out.append(kSealMagic, sizeof kSealMagic);
  AppendLittleEndian(out, Crc32(body));
  AppendLittleEndian(out, static_cast<std::uint32_t>(body.size()));
  return out;
}

bool FileHasValidSeal(const std::string& path) {
  bool ok = false;
  const auto bytes = ReadAll(path, ok);
  return ok && HasValidSeal(bytes);
}

bool SealFile(const std::string& path) {
  bool ok = false;
  const auto bytes = ReadAll(path, ok);
  if (!ok) return false;
  const std::string sealed = Sealed(bytes);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  out.write(sealed.data(), static_cast<std::streamsize>(sealed.size()));
  return static_cast<bool>(out);
}

}  // namespace kalvor
