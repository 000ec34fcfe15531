// The number text of the parameter file: the print form each value is written in, and the
// input form that reads one numeric field back from a character stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// A reader over bytes held in memory, which must outlive it.
class StringReader final : public CharacterReader {
 public:
  explicit StringReader(std::string_view bytes) : bytes_(bytes) {}
  std::optional<unsigned char> Next() override;
  void PushBack(unsigned char character) override;

  // How many bytes have been taken, a character given back not counted.
  std::size_t Consumed() const { return position_ - (pushedBack_ ? 1 : 0); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  bool ended_ = false;
  std::optional<unsigned char> pushedBack_;
};

// Reads one numeric field and returns its value as a single. Raises the run-time failures
// "Input past end of file", "Overflow" and "Type mismatch". A field ends at a blank, a comma, a
// CR or a LF; a line end is CR LF, LF CR, or either alone, so files from either platform read
// alike.
float ParseNumberField(CharacterReader& reader);

}  // namespace kalvor
