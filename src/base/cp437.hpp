// Code page 437, the PC character set of the screen: every code shown as its Unicode glyph,
// a plain ASCII look-alike for terminals without UTF-8, and the encoding of the program's
// own UTF-8 source texts into code page 437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor::cp437 {

// The Unicode code point of the glyph of `code` (0 shows as a blank).
char32_t ToUnicode(std::uint8_t code);

// A printable ASCII character that looks like the glyph of `code`.
char ToAscii(std::uint8_t code);

// The code of a character: ASCII as it is, any other among codes 128 to 255; with
// `controlGlyphs`, the glyphs of codes 1 to 31 and 127 are taken as those codes too.
std::optional<std::uint8_t> FromUnicode(char32_t codePoint, bool controlGlyphs = false);

// The code page 437 bytes of a UTF-8 text. Every character of the text must have a glyph in
// the code page; the arrows and other glyphs of codes 1 to 31 and 127 are taken as those codes.
// A character without one, and a byte that is no UTF-8, becomes "?".
std::string FromUtf8(std::string_view utf8);

}  // namespace kalvor::cp437
