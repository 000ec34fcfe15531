#include "platform/terminal/glyphs.hpp"

#include <langinfo.h>

#include <cctype>
#include <clocale>

#include "base/cp437.hpp"
#include "base/utf8.hpp"

namespace kalvor {

GlyphMode GlyphModeForCodeset(std::string_view codeset) {
  std::string name;
  for (const char c : codeset) {
    if (c != '-' && c != '_') name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name == "utf8" ? GlyphMode::kUtf8 : GlyphMode::kAscii;
}

GlyphMode GlyphModeOfEnvironment() {
  // Only the character set is wanted: the program itself keeps running in the "C" locale,
  // whose character classes its code page 437 texts rely on.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  GlyphMode mode = GlyphMode::kAscii;
  if (std::setlocale(LC_CTYPE, "") != nullptr) mode = GlyphModeForCodeset(nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, saved.c_str());
  return mode;
}

void AppendGlyph(std::string& out, std::uint8_t code, GlyphMode mode) {
  if (mode == GlyphMode::kAscii) {
    out.push_back(cp437::ToAscii(code));
    return;
  }
  AppendUtf8(out, cp437::ToUnicode(code));
}

}  // namespace kalvor
