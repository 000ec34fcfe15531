// UTF-8, the encoding the terminal, the notes and the pictures of the screen are written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// Appends the UTF-8 bytes of one code point.
inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One character at the front of some bytes.
struct Utf8Char {
  enum class Kind {
    kCharacter,  // `CodePoint`, `Length` bytes long
    kInvalid,    // the first byte begins no character: `Length` is 1, `CodePoint` its value
    kCutShort,   // the bytes end inside a character that may still come right (only when
                 // more bytes may come)
  };
  Kind Type = Kind::kCharacter;
  char32_t CodePoint = 0;
  std::size_t Length = 0;
};

// Decodes the character at the front of `bytes` (not empty). The one rule for bytes that are
// no UTF-8: a lead byte that begins nothing, a lead byte not followed by its continuation
// bytes, an overlong form, a surrogate or a value past U+10FFFF is one invalid byte, and
// decoding goes on with the next byte. A lead byte whose continuation bytes are right as far as
// the bytes go is cut short when `moreMayCome`, and invalid like the others when not.
constexpr Utf8Char DecodeUtf8(std::string_view bytes, bool moreMayCome = false) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const Utf8Char invalid{Utf8Char::Kind::kInvalid, lead, 1};
  if (lead < 0x80) return Utf8Char{Utf8Char::Kind::kCharacter, lead, 1};
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return invalid;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return moreMayCome ? Utf8Char{Utf8Char::Kind::kCutShort, 0, bytes.size()} : invalid;
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (next & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  return Utf8Char{Utf8Char::Kind::kCharacter, value, length};
}

}  // namespace kalvor
