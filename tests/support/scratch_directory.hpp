// A fresh, empty directory made the current one for the life of the object, so that a test of
// the parameter file works on real files without touching anything else. It is removed, with
// all it holds, and the previous directory is current again when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::test {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Files by name relative to the scratch directory.
  static void WriteFile(const std::filesystem::path& name, std::string_view bytes);
  static std::string ReadFile(const std::filesystem::path& name);
  // The names the directory holds, sorted, hidden ones included.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace kalvor::test
