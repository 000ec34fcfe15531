// The code page 437 glyphs as the terminal can show them: Unicode in UTF-8 where the locale's
// character set is UTF-8, plain ASCII look-alikes anywhere else.
#pragma once

#include <cstdint>
#include <string>

namespace kalvor {

enum class GlyphMode { kUtf8, kAscii };

// The mode of the user's locale (LC_ALL, LC_CTYPE, LANG) when it is installed, ASCII
// otherwise; looked up without changing the locale the rest of the program runs in.
GlyphMode GlyphModeOfEnvironment();

void AppendGlyph(std::string& out, std::uint8_t code, GlyphMode mode);

}  // namespace kalvor
