// A file system held in memory, for tests and benchmarks: files by name with their bytes, and
// the faults a real disk can have, set by hand.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.hpp"

namespace kalvor {

// A file open for reading over bytes held in memory. The bytes must outlive it, unless they
// are given as shared contents, which it then keeps.
class MemoryInputFile final : public InputFile {
 public:
  explicit MemoryInputFile(std::string_view bytes) : bytes_(bytes) {}
  explicit MemoryInputFile(std::shared_ptr<const std::string> contents)
      : contents_(std::move(contents)), bytes_(*contents_) {}

  std::size_t Read(std::span<unsigned char> into) override;
  void StepBack(std::size_t count) override;

  // How many bytes lie before the position.
  std::size_t Position() const { return position_; }

 private:
  std::shared_ptr<const std::string> contents_;
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class MemoryFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenForReading(std::string_view name) override;
  bool ReplaceFile(std::string_view name, std::string_view bytes) override;

  void WriteFile(std::string_view name, std::string_view bytes);
  // The bytes of `name`, or nothing when there is no such file.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // The names of the files, sorted.
  std::vector<std::string> Names() const;

  // The faults of a real disk: no room for a file's bytes, a file the user may not write, a
  // directory in which no file may be made or replaced (on a file system mounted read-only).
  // Each makes a replacement fail.
  void SetDiskFull(bool full) { diskFull_ = full; }
  void SetReadOnly(std::string_view name, bool readOnly);
  void SetDirectoryReadOnly(bool readOnly) { directoryReadOnly_ = readOnly; }

 private:
  // A file open for reading keeps the contents it was opened with, as on a real disk after
  // the name has been replaced.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files_;
  std::set<std::string, std::less<>> readOnly_;
  bool diskFull_ = false;
  bool directoryReadOnly_ = false;
};

}  // namespace kalvor
