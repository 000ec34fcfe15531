// The parameter file's reader over bytes held in memory, which must outlive it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "number_text/file_number_text.hpp"
#include "testing/memory_file_system.hpp"

namespace kalvor::test {

class BytesReader {
 public:
  explicit BytesReader(std::string_view bytes) : file_(bytes) {}

  operator CharacterReader&() { return reader_; }
  std::optional<unsigned char> Next() { return reader_.Next(); }
  void PushBack(unsigned char character) { reader_.PushBack(character); }

  // How many bytes have been taken, a character given back not counted: the read-ahead goes
  // back to the file as when the parameter file's channel stays open.
  std::size_t Consumed() {
    reader_.GiveBackReadAhead();
    return file_.Position();
  }

 private:
  MemoryInputFile file_;
  FileReader reader_{file_};
};

}  // namespace kalvor::test
