// Plain ASCII for the characters a terminal without UTF-8 cannot show, in two forms: one
// look-alike character where a character must keep to one cell (the panel), and the usual way of
// typing it on a plain keyboard where the text may grow (the notes: the Italian "perche'",
// "+/-", "ohm"). Every glyph of code page 437 has a row.
#pragma once

#include <string_view>

namespace kalvor::ascii {

struct Spelling {
  char32_t CodePoint;
  char Cell;              // printable ASCII, one column
  std::string_view Text;  // printable ASCII, one or more columns
};

// The row of `codePoint`, a character outside ASCII; nullptr when there is none.
const Spelling* Find(char32_t codePoint);

}  // namespace kalvor::ascii
