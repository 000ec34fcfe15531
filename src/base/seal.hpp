// The seal of an executable: a trailer appended after the last byte of the file, holding a
// CRC-32 of everything before it, so that an altered executable is refused at start-up. Pure
// functions over the file's bytes; each platform reads its own executable.
#pragma once

#include <cstddef>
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

}  // namespace kalvor
