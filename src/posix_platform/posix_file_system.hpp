// The real file system: names relative to one directory (the current one unless given), read
// only when they lead to a regular file. A file is replaced through a fresh file beside it,
// flushed to disk and renamed over it, where the result is the same file to its users: the
// saver can give it the old owner and group, it has one link and no extended attributes of its
// own, and its directory takes a new file and the rename. Otherwise the file itself is
// rewritten, with the old bytes kept in memory and written back if the rewrite fails (a file the
// saver may write but not read is rewritten without them).
//
// Symbolic links on the way are followed by the rule of the kernel's protected_symlinks, by
// reads and saves alike: in a sticky directory that everyone may write, only a link of the
// saver's own or of the directory's owner; another user's link there fails the read or the save
// and nothing is written anywhere. Every directory on the way is held open once checked, and
// the file opened without following a link and checked to be the one looked at, so that a link
// swapped in meanwhile changes nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/file_system.hpp"

namespace kalvor {

// The system calls through which a replacement puts its bytes on disk. They are replaceable so
// that a test can make a save fail where file permissions cannot (as root). Each returns what
// the system call does (-1 with errno set on failure).
struct SaveCalls {
  std::function<long(int fd, const char* bytes, std::size_t count)> Write;
  std::function<int(int fd)> Sync;
  std::function<int(int directory, const char* from, const char* to)> Rename;  // within one directory
  std::function<int(int fd, off_t length)> Truncate;  // the cut of a file rewritten in place

  static SaveCalls System();
};

class PosixFileSystem final : public FileSystem {
 public:
  // Names are taken relative to `directory`; an empty one is the current directory.
  explicit PosixFileSystem(std::string directory = {});

  std::unique_ptr<InputFile> OpenForReading(std::string_view name) override;

  // Follows a link of that name to the file it leads to (creating it if there is none yet),
  // so that the link survives and the file it names is the one updated; keeps the old file's
  // owner, group and permission bits, and gives a new file the saver's and the usual bits
  // under the umask. A file without any write bit is never replaced, whoever saves. Removes the
  // temporary files beside it that a save of the same user's left when it was killed.
  bool ReplaceFile(std::string_view name, std::string_view bytes) override;

  void SetSaveCalls(SaveCalls calls) { calls_ = std::move(calls); }

 private:
  std::string directory_;
  SaveCalls calls_;
};

}  // namespace kalvor
