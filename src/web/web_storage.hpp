// The files of the web page: each file's bytes kept under its name in the browser's storage
// (localStorage), read back by the same reader as a file on disk. A storage that refuses a
// write (its quota used up, a private window) makes the replacement fail and keeps the old bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_system.hpp"

namespace kalvor {

// Where the page keeps its bytes by name.
class ByteStorage {
 public:
  virtual ~ByteStorage() = default;
  // The bytes kept under `name`, or nothing when there are none.
  virtual std::optional<std::string> Load(std::string_view name) = 0;
  // Keeps `bytes` under `name` in place of what was there; false when the storage refused,
  // and then what was there stays.
  virtual bool Store(std::string_view name, std::string_view bytes) = 0;
};

class StorageFileSystem final : public FileSystem {
 public:
  explicit StorageFileSystem(ByteStorage& storage) : storage_(storage) {}

  // A file is read as it stood when it was opened, as on a disk after its name is replaced.
  std::unique_ptr<InputFile> OpenForReading(std::string_view name) override;
  bool ReplaceFile(std::string_view name, std::string_view bytes) override;

 private:
  ByteStorage& storage_;
};

}  // namespace kalvor
