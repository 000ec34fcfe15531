// The parameter file PARAM.DAT in the current directory: the five persistent values, read once
// at start-up (the channel then stays open until a save closes it) and rewritten on save. A save
// replaces the file only once the new contents are safely on disk, so a failed save loses nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/design_state.hpp"

namespace kalvor {

inline constexpr std::string_view kParamFileName = "PARAM.DAT";

// Reads the first five numeric fields of the file `name` into `saved`, in order, by the rules of
// the start-up read (LoadParams) and closes it again. Only a regular file is read. A failure
// raises its RunTimeError ("File not found", "Input past end of file", "Overflow" ...); `saved`
// may then be partly filled.
void ReadParamFile(const std::string& name, SavedParams& saved);

// The text a save writes: each value in print form followed by CR LF.
std::string ParamFileText(const SavedParams& values);

// The system calls through which a save puts its bytes on disk. They are replaceable so that a
// test can make a save fail where file permissions cannot (as root). Each returns what the
// system call does (-1 with errno set on failure).
struct SaveCalls {
  std::function<long(int fd, const char* bytes, std::size_t count)> Write;
  std::function<int(int fd)> Sync;
  std::function<int(const char* from, const char* to)> Rename;

  static SaveCalls System();
};

class ParamChannel {
 public:
  ParamChannel();
  ~ParamChannel();
  ParamChannel(const ParamChannel&) = delete;
  ParamChannel& operator=(const ParamChannel&) = delete;

  // Reads the first five numeric fields of PARAM.DAT into `saved`, in order, and leaves the
  // file open just after the fifth. Only a regular file is read; anything else (a directory,
  // a pipe, a device) fails like a missing file, so start-up never blocks. A failure raises
  // its RunTimeError; `saved` may then be partly filled.
  void LoadParams(SavedParams& saved);

  // Closes the channel, then replaces PARAM.DAT with `values` (ParamFileText): written to a
  // fresh file beside it, flushed to disk and renamed over it, with the old file's permission
  // bits. A PARAM.DAT that the user may not write, or that is not a regular file, is left
  // alone. Returns false when the save did not happen; PARAM.DAT then holds what it held
  // before and no temporary file is left behind.
  bool WriteParams(const SavedParams& values);

  // Closes the file if it is open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  void SetSaveCalls(SaveCalls calls) { calls_ = std::move(calls); }

 private:
  int fd_ = -1;
  SaveCalls calls_;
};

}  // namespace kalvor
