#include "base/seal.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <array>
#include <cstring>

namespace kalvor {
namespace {

// Slicing by eight: table 0 is the classic byte-at-a-time table of the reflected polynomial;
// table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are folded in
// with eight look-ups and no dependency between them.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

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

#if defined(__x86_64__)
// The CRC of whole 16-byte blocks (at least four) by folding with carry-less multiplication,
// the method of Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ"
// (Gopal et al., 2009), with the constants it gives for the reflected CRC-32 polynomial:
// four lanes of 16 bytes are folded 64 bytes ahead (k1, k2), then into one (k3, k4), reduced
// to 64 bits (k5) and by Barrett reduction to 32 (the polynomial and its quotient mu).
// `crc` is the register as the table loop keeps it (inverted).
#define KALVOR_FOLDING __attribute__((target("pclmul,sse4.1")))

KALVOR_FOLDING inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a times k, the low halves by k's low constant and the high ones by its high, plus `next`.
KALVOR_FOLDING inline __m128i Fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

KALVOR_FOLDING std::uint32_t FoldedCrc(const unsigned char* p, std::size_t length, std::uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i polynomial = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k3k4, Load(p));

  // 128 bits to 64.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
  // Barrett reduction to 32 bits.
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polynomial, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), polynomial, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}
#undef KALVOR_FOLDING
#endif

}  // namespace

std::uint32_t Crc32(std::span<const unsigned char> bytes, std::uint32_t crc) {
  crc = ~crc;
  const unsigned char* p = bytes.data();
  std::size_t left = bytes.size();
#if defined(__x86_64__)
  static const bool kFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  if (kFolding && left >= 64) {
    const std::size_t folded = left & ~std::size_t{15};
    crc = FoldedCrc(p, folded, crc);
    p += folded;
    left -= folded;
  }
#endif
  const auto& t = kCrcTables;
  for (; left >= 8; left -= 8, p += 8) {
    const std::uint32_t low = crc ^ ReadLittleEndian(p);
    const std::uint32_t high = ReadLittleEndian(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; left > 0; --left, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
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

}  // namespace kalvor
