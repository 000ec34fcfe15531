// Files by name in the current directory, through the Windows calls. A save writes a
// temporary file beside the old one and swaps it in with ReplaceFileW, which keeps the old
// file's attributes, security descriptor and creation time, so the name holds either all the
// old bytes or all the new ones.
#pragma once

#include "base/file_system.hpp"

namespace kalvor {

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenForReading(std::string_view name) override;
  bool ReplaceFile(std::string_view name, std::string_view bytes) override;
};

}  // namespace kalvor
