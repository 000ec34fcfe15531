#include "terminal/glyphs.hpp"

#include "base/cp437.hpp"
#include "base/utf8.hpp"
#include "system_calls/locale.hpp"

namespace kalvor {

GlyphMode GlyphModeOfEnvironment() {
  // Only the character set is wanted: the program itself keeps running in the "C" locale,
  // whose character classes its code page 437 texts rely on.
  return sys::LocaleIsUtf8() ? GlyphMode::kUtf8 : GlyphMode::kAscii;
}

void AppendGlyph(std::string& out, std::uint8_t code, GlyphMode mode) {
  if (mode == GlyphMode::kAscii) {
    out.push_back(cp437::ToAscii(code));
    return;
  }
  AppendUtf8(out, cp437::ToUnicode(code));
}

}  // namespace kalvor
