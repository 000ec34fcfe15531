/*
 * Walks a byte string in memory by an index: taking a character moves the index on, giving one
 * back moves it a step back to the same byte.
 */
#include "console/file_number_text.hpp"

#include "console/run_time_error.hpp"

namespace kalvor {

// Placeholders until the file number text is built.
std::string NumberToText(float value) { return " " + std::to_string(value) + " "; }

std::optional<unsigned char> StringReader::Next() {
  if (ended_ || position_ >= bytes_.size()) return std::nullopt;
  return static_cast<unsigned char>(bytes_[position_++]);
}

void StringReader::PushBack(unsigned char) { --position_; }

float ParseNumberField(CharacterReader&) { throw RunTimeError(failure::kInputPastEndOfFile); }

}  // namespace kalvor
