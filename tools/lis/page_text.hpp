// The bytes of a text file as screen lines: UTF-8 decoded, tabs expanded, control characters
// made visible, long lines cut at the terminal's width, and every sign spelled in plain ASCII
// where the terminal cannot show UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lis {

struct ScreenLine {
  std::string Text;         // ready to write: UTF-8 or ASCII, no control characters
  std::size_t SourceLine;   // the file's line it comes from, counted from 0
};

// Lays the file out for a terminal `width` columns wide (at least 1). A file that ends in a
// line feed has no empty last line; CR LF ends a line like LF.
std::vector<ScreenLine> LayOut(std::string_view file, int width, bool utf8);

// One file line (no line end) as the terminal shows it, uncut.
std::string RenderLine(std::string_view line, bool utf8);

}  // namespace lis
