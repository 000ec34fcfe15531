/*
 * Readers and the file table share immutable strings, and a write swaps in a new string instead of
 * editing one. Only ReplaceFile heeds the simulated faults. WriteFile bypasses them, so a test can
 * still place files while a fault is set.
 */
#include "testing/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

#include "base/run_time_error.hpp"

namespace kalvor {

// The position never passes the end, so the subtraction cannot wrap. With 10 bytes, position 8 and
// room for 4, it gives 2, then 0 from there on.
std::size_t MemoryInputFile::Read(std::span<unsigned char> into) {
  const std::size_t count = std::min(into.size(), bytes_.size() - position_);
  if (count > 0) std::memcpy(into.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

// Clamped at the start: stepping back 5 from position 3 lands on 0.
void MemoryInputFile::StepBack(std::size_t count) { position_ -= std::min(count, position_); }

std::unique_ptr<InputFile> MemoryFileSystem::OpenForReading(std::string_view name) {
  const auto file = files_.find(name);
  if (file == files_.end()) throw RunTimeError(failure::kFileNotFound);
  return std::make_unique<MemoryInputFile>(file->second);
}

bool MemoryFileSystem::ReplaceFile(std::string_view name, std::string_view bytes) {
  // Checked before anything changes, so a refused replacement leaves the old contents in place.
  if (diskFull_ || directoryReadOnly_ || readOnly_.contains(name)) return false;
  WriteFile(name, bytes);
  return true;
}

void MemoryFileSystem::WriteFile(std::string_view name, std::string_view bytes) {
  files_.insert_or_assign(std::string(name), std::make_shared<const std::string>(bytes));
}

std::optional<std::string> MemoryFileSystem::ReadFile(std::string_view name) const {
  const auto file = files_.find(name);
  if (file == files_.end()) return std::nullopt;
  return *file->second;
}

std::vector<std::string> MemoryFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, contents] : files_) names.push_back(name);
  return names;
}

// The name need not belong to a file yet, and clearing one that was not marked does nothing.
void MemoryFileSystem::SetReadOnly(std::string_view name, bool readOnly) {
  if (readOnly) {
    readOnly_.emplace(name);
  } else if (const auto it = readOnly_.find(name); it != readOnly_.end()) {
    readOnly_.erase(it);
  }
}

}  // namespace kalvor
