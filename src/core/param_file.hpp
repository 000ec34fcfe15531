// The parameter file PARAM.DAT: the five persistent values, read once at start-up (the channel
// then stays open until a save closes it) and rewritten on save. A save replaces the file only
// once the new contents are safely stored, so a failed save loses nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "core/design_state.hpp"

namespace kalvor {

inline constexpr std::string_view kParamFileName = "PARAM.DAT";

// How much of the file a read looks at: far more than five numbers with any blanks and line
// ends between them need. What lies beyond counts as the end of the file, so a huge or endless
// file (a link to a device-like file that claims to be regular) is read in an instant and in
// little memory.
inline constexpr std::size_t kParamFileReadLimit = 64 * 1024;

// Reads the first five numeric fields of the file `name` of `files` into `saved`, in order, by
// the rules of the start-up read (LoadParams), within its first kParamFileReadLimit bytes, and
// closes it again. Only a regular file is read.
// A failure raises its RunTimeError ("File not found", "Input past end of file", "Overflow"
// ...); `saved` may then be partly filled.
void ReadParamFile(FileSystem& files, std::string_view name, SavedParams& saved);

// The text a save writes: each value in print form followed by CR LF.
std::string ParamFileText(const SavedParams& values);

class ParamChannel {
 public:
  // The file is PARAM.DAT of `files`, which must outlive the channel.
  explicit ParamChannel(FileSystem& files) : files_(files) {}
  ParamChannel(const ParamChannel&) = delete;
  ParamChannel& operator=(const ParamChannel&) = delete;

  // Reads the first five numeric fields of PARAM.DAT into `saved`, in order, within its first
  // kParamFileReadLimit bytes, and leaves the file open just after the fifth. Only a regular file is read; anything else (a directory,
  // a pipe, a device) fails like a missing file, so start-up never blocks. A failure raises
  // its RunTimeError; `saved` may then be partly filled.
  void LoadParams(SavedParams& saved);

  // Closes the channel, then replaces PARAM.DAT with `values` (ParamFileText). Returns false
  // when the save did not happen; PARAM.DAT then holds what it held before.
  bool WriteParams(const SavedParams& values);

  // Closes the file if it is open.
  void Close() { file_.reset(); }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  FileSystem& files_;
  std::unique_ptr<InputFile> file_;
};

}  // namespace kalvor
