#include "web/web_storage.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/run_time_error.hpp"

namespace kalvor {
namespace {

// The bytes of a file as they were when it was opened.
class StoredFile final : public InputFile {
 public:
  explicit StoredFile(std::string bytes) : bytes_(std::move(bytes)) {}

  std::size_t Read(std::span<unsigned char> into) override {
    const std::size_t count = std::min(into.size(), bytes_.size() - position_);
    if (count > 0) std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

  void StepBack(std::size_t count) override { position_ -= std::min(count, position_); }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<InputFile> StorageFileSystem::OpenForReading(std::string_view name) {
  std::optional<std::string> bytes = storage_.Load(name);
  if (!bytes) throw RunTimeError(failure::kFileNotFound);
  return std::make_unique<StoredFile>(std::move(*bytes));
}

bool StorageFileSystem::ReplaceFile(std::string_view name, std::string_view bytes) {
  return storage_.Store(name, bytes);
}

}  // namespace kalvor
