// The number text of the parameter file: the print form each value is written in, and the
// input form that reads one numeric field back from a character stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_system.hpp"

namespace kalvor {

// The print form of `value`: a blank or "-", up to 7 significant digits in fixed or exponent
// form, and one trailing blank; without the line end.
std::string NumberToText(float value);

// A stream of file characters, one at a time, with one character of push-back. The stream
// ends at its physical end or at its first character 26 (Ctrl-Z).
class CharacterReader {
 public:
  virtual ~CharacterReader() = default;
  // The next character, or nothing at the end of the file.
  virtual std::optional<unsigned char> Next() = 0;
  // Gives back the character that Next() returned last; it is the next one read.
  virtual void PushBack(unsigned char character) = 0;
};

// The characters of an open file, read from it in blocks. The stream ends at the file's
// physical end or at its first character 26, and, when a limit is given, after that many bytes
// of the file: what lies beyond is never read and counts as the end.
class FileReader final : public CharacterReader {
 public:
  explicit FileReader(InputFile& file, std::size_t limit = SIZE_MAX) : file_(file), limit_(limit) {}
  std::optional<unsigned char> Next() override;
  void PushBack(unsigned char character) override;

  // Moves the file back over what was read ahead but not taken (a character given back
  // included), so that it stands just after the last character taken.
  void GiveBackReadAhead();

 private:
  InputFile& file_;
  std::size_t limit_;
  std::size_t fetched_ = 0;  // bytes taken from the file into the buffer, less those given back
  std::array<unsigned char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::optional<unsigned char> pushedBack_;
};

// Reads one numeric field and returns its value as a single. Raises the run-time failures
// "Input past end of file", "Overflow" and "Type mismatch". A field ends at a blank, a comma, a
// CR or a LF; a line end is CR LF, LF CR, or either alone, so files from either platform read
// alike.
float ParseNumberField(CharacterReader& reader);

}  // namespace kalvor
