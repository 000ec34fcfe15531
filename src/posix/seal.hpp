// The seal of the executable: a trailer appended after the last byte of the file, holding a
// CRC-32 of everything before it, so that an altered executable is refused at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kalvor {

inline constexpr char kSealMagic[8] = {'K', 'L', 'V', 'R', 'S', 'E', 'A', 'L'};
inline constexpr std::size_t kSealSize = 16;  // magic, CRC-32 (little endian), sealed length

std::uint32_t Crc32(std::span<const unsigned char> bytes, std::uint32_t crc = 0);

// True when `file` ends in a seal whose checksum and length match the bytes before it.
bool HasValidSeal(std::span<const unsigned char> file);

// The bytes of `file` without any seal it carries, with a fresh seal appended.
std::string Sealed(std::span<const unsigned char> file);

// Reads, checks or seals a file on disk; false when the file cannot be read or written.
bool FileHasValidSeal(const std::string& path);
bool SealFile(const std::string& path);

}  // namespace kalvor
