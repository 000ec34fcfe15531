// Files by name, as the program needs them: the parameter file is read once and replaced
// whole. The platform provides the file system: the real one works in the current directory,
// the in-memory one of the tests holds its files in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace kalvor {

// A file opened for reading, at a position that reads move forward.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // Reads up to `into.size()` bytes from the position on; 0 at the end of the file. A fault
  // of the device raises "Device I/O error".
  virtual std::size_t Read(std::span<unsigned char> into) = 0;

  // Moves the position back over the last `count` bytes read.
  virtual void StepBack(std::size_t count) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `name` for reading if it leads to a regular file; anything else (a directory, a
  // pipe, a device) fails as a file the program may not open, and never blocks. A failure
  // raises its RunTimeError ("File not found", "Path/File access error", ...). The file stays
  // open as long as the object lives.
  virtual std::unique_ptr<InputFile> OpenForReading(std::string_view name) = 0;

  // Replaces the contents of `name` with `bytes`, creating the file if there is none. Where
  // the file can be swapped for a new one without the swap showing (same owner, one name),
  // the name holds at every moment either all of the old contents or all of the new;
  // otherwise the file itself is rewritten and keeps what makes it that file. A name the user
  // may not write, one that leads to anything but a regular file, or one reached through a
  // link that another user planted where anyone may write, is left alone. Returns
  // false when the replacement did not happen; the name then holds what it held before and
  // nothing else has appeared.
  virtual bool ReplaceFile(std::string_view name, std::string_view bytes) = 0;
};

}  // namespace kalvor
