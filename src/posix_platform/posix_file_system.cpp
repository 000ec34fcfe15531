#include "posix_platform/posix_file_system.hpp"

#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_time_error.hpp"
#include "posix_platform/unfinished_save.hpp"
#include "system_calls/descriptor.hpp"
#include "system_calls/io.hpp"

namespace kalvor {
namespace {

using sys::Descriptor;

std::string_view OpenFailureMessage(int error) {
  switch (error) {
    case ENOENT: return failure::kFileNotFound;
    case ENOTDIR: return failure::kPathNotFound;
    case EACCES:
    case EPERM: return failure::kPermissionDenied;
    case EMFILE:
    case ENFILE: return failure::kTooManyFiles;
    case ENAMETOOLONG: return failure::kBadFileName;
    case ENOMEM: return failure::kOutOfMemory;
    default: return failure::kPathFileAccessError;
  }
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(Descriptor fd) : fd_(std::move(fd)) {}

  std::size_t Read(std::span<unsigned char> into) override {
    const ssize_t count = sys::RetryOnEintr([&] { return ::read(fd_.Get(), into.data(), into.size()); });
    if (count < 0) throw RunTimeError(failure::kDeviceIoError);
    return static_cast<std::size_t>(count);
  }

  void StepBack(std::size_t count) override { ::lseek(fd_.Get(), -static_cast<off_t>(count), SEEK_CUR); }

 private:
  Descriptor fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name in a directory that is held open: whatever is renamed or swapped for a link along the
// way afterwards, every step of a save takes place in the directory that was checked.
struct Place {
  Descriptor Directory;
  std::string Leaf;
};

// Whether a link found in `directory` may be followed, by the rule of the kernel's
// protected_symlinks: in a sticky directory that everyone may write (like /tmp), only a link of
// the follower's own or of the directory's owner. Anyone may plant a link there; following
// another user's would let them choose the file the follower reads or writes.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  if ((directory.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

Descriptor OpenDirectory(int at, const char* name, int follow) {
  return Descriptor(sys::RetryOnEintr(
      [&] { return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | follow); }));
}

// Walks `path` from `start` (a directory, taken over) one name at a time, as the kernel would,
// following links where MayFollow allows and refusing the walk with EACCES where it does not:
// gives the last name and the directory it stands in, or the error that stopped the walk. The
// last name need not exist; every directory on the way is opened without following a link and
// checked to be the one that was looked at.
int Resolve(Descriptor start, std::string_view path, Place& place) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  Descriptor directory = std::move(start);
  // The names still to walk, the next one last.
  std::vector<std::string> names;
  const auto prepend = [&](std::string_view text) {
    for (std::size_t end = text.size(); end > 0;) {
      const std::size_t slash = text.rfind('/', end - 1);
      const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
      if (end > begin) names.emplace_back(text.substr(begin, end - begin));
      end = slash == std::string_view::npos ? 0 : slash;
    }
  };
  if (path.starts_with('/')) directory = OpenDirectory(AT_FDCWD, "/", 0);
  prepend(path);
  int links = 0;
  while (!names.empty()) {
    if (!directory.Valid()) return errno;
    const std::string name = std::move(names.back());
    names.pop_back();
    const bool last = names.empty();
    if (name == "." || name == "..") {
      if (last) return EISDIR;
      if (name == "..") directory = OpenDirectory(directory.Get(), "..", O_NOFOLLOW);
      continue;
    }
    struct stat entry {};
    if (::fstatat(directory.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        place = {std::move(directory), name};
        return 0;
      }
      return errno;
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > kMostLinks) return ELOOP;
      struct stat holder {};
      if (::fstat(directory.Get(), &holder) != 0) return errno;
      if (!MayFollow(entry, holder)) return EACCES;
      char buffer[PATH_MAX];
      const ssize_t length = ::readlinkat(directory.Get(), name.c_str(), buffer, sizeof buffer);
      if (length < 0) return errno;
      if (length == 0 || static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
      const std::string_view target(buffer, static_cast<std::size_t>(length));
      // What was read must be the link that was checked, not one swapped in since.
      struct stat again {};
      if (::fstatat(directory.Get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      if (!SameFile(entry, again) || again.st_uid != entry.st_uid) return EAGAIN;
      if (target.front() == '/') directory = OpenDirectory(AT_FDCWD, "/", 0);
      prepend(target);
      continue;
    }
    if (last) {
      place = {std::move(directory), name};
      return 0;
    }
    if (!S_ISDIR(entry.st_mode)) return ENOTDIR;
    Descriptor next = OpenDirectory(directory.Get(), name.c_str(), O_NOFOLLOW);
    if (!next.Valid()) return errno;
    struct stat opened {};
    if (::fstat(next.Get(), &opened) != 0) return errno;
    if (!SameFile(entry, opened)) return EAGAIN;
    directory = std::move(next);
  }
  return EISDIR;  // an empty path, or one that ends in a slash
}

// Opens the place for reading only if it is a regular file. The type is checked before the
// open, so that a name that leads to a device never opens it (opening some devices acts), and
// again on the open file, so that a swap in between is caught. O_NONBLOCK keeps a pipe that
// slipped through from blocking the open, O_NOFOLLOW a link that did from being followed.
Descriptor OpenRegularFile(const Place& place) {
  struct stat named {};
  if (::fstatat(place.Directory.Get(), place.Leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    throw RunTimeError(OpenFailureMessage(errno));
  }
  if (!S_ISREG(named.st_mode)) throw RunTimeError(failure::kPathFileAccessError);
  Descriptor fd(sys::RetryOnEintr([&] {
    return ::openat(place.Directory.Get(), place.Leaf.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  }));
  if (!fd.Valid()) throw RunTimeError(OpenFailureMessage(errno));
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, named)) {
    throw RunTimeError(failure::kPathFileAccessError);
  }
  return fd;
}

// A save's temporary files are named for the file they replace, the saver and a marker, so that
// a later save can tell its own that a killed one left behind (see RemoveStaleTemporaries).
constexpr std::string_view kTemporaryMarker = ".kalvor2-tmp.";
constexpr std::string_view kTemporaryLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryRandomLetters = 6;

std::string TemporaryPrefix(const std::string& leaf) {
  return leaf + std::string(kTemporaryMarker) + std::to_string(::geteuid()) + ".";
}

// A new file beside the target, removed again unless it has been renamed over the target, and
// removed too by a signal that ends the program meanwhile. It is locked while it is open, so
// that another save never takes it for one left behind.
class TemporaryFile {
 public:
  // Creates it exclusively under a fresh name in `directory`; `mode` is subject to the umask.
  static std::optional<TemporaryFile> Create(int directory, const std::string& leaf, mode_t mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, kTemporaryLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryPrefix(leaf);
      for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i) name += kTemporaryLetters[letter(random)];
      // Created and recorded for removal in one step that no signal cuts in two.
      const unfinished_save::EndingSignalsHeld held;
      Descriptor fd(::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW,
                             mode));
      if (fd.Valid()) {
        (void)::flock(fd.Get(), LOCK_EX | LOCK_NB);  // a fresh file: nobody else holds it
        unfinished_save::ArmRemoval(directory, name.c_str());
        return TemporaryFile(directory, std::move(name), std::move(fd));
      }
      if (errno != EEXIST && errno != EINTR) return std::nullopt;
    }
    return std::nullopt;
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : directory_(other.directory_), name_(std::move(other.name_)), fd_(std::move(other.fd_)),
        renamed_(std::exchange(other.renamed_, true)), armed_(std::exchange(other.armed_, false)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    CloseFile();
    if (!renamed_) ::unlinkat(directory_, name_.c_str(), 0);
    if (armed_) unfinished_save::Disarm();
  }

  int Fd() const { return fd_.Get(); }
  const std::string& Name() const { return name_; }
  void Renamed() {
    renamed_ = true;
    armed_ = false;
    unfinished_save::Disarm();
  }

  // Closing reports the write errors that some file systems only report then.
  bool CloseFile() { return fd_.Close() == 0 || errno == EINTR; }

 private:
  TemporaryFile(int directory, std::string name, Descriptor fd)
      : directory_(directory), name_(std::move(name)), fd_(std::move(fd)) {}

  int directory_;  // held open by the save's place
  std::string name_;
  Descriptor fd_;
  bool renamed_ = false;
  bool armed_ = true;
};

// Removes the temporary files of `leaf` that a save of this user's left in `directory` when it
// was killed: named as TemporaryFile names them, owned by the saver, untouched for a minute and
// not locked by a save that is still running.
void RemoveStaleTemporaries(int directory, const std::string& leaf) {
  constexpr time_t kStaleSeconds = 60;
  const std::string prefix = TemporaryPrefix(leaf);
  Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.Valid()) return;
  // The stream takes the descriptor over once it has it.
  const sys::DirectoryStream entries(::fdopendir(listing.Get()));
  if (!entries.Valid()) return;
  (void)listing.Release();
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(entries.Get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporaryRandomLetters ||
        name.find_first_not_of(kTemporaryLetters, prefix.size()) != std::string_view::npos) {
      continue;
    }
    struct stat found {};
    if (::fstatat(directory, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode) ||
        found.st_uid != ::geteuid() || now - found.st_mtime < kStaleSeconds) {
      continue;
    }
    // A temporary file may have no read bit (it takes the old file's): then it opens for writing.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    Descriptor fd(::openat(directory, entry->d_name, O_RDONLY | kFlags));
    if (!fd.Valid()) fd = Descriptor(::openat(directory, entry->d_name, O_WRONLY | kFlags));
    if (!fd.Valid()) continue;
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) == 0 && SameFile(opened, found) && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(directory, entry->d_name, 0);
    }
  }
}

bool WriteAll(const SaveCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long written = calls.Write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // a write that makes no progress would never end
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Extended attributes that a new file would not have: access lists and the user's own. The
// security labels are left out: a new file in the same directory gets the same. `file` may be
// open only as a path (a file the saver cannot read), so the attributes are listed by the name
// the kernel gives the descriptor.
bool HasOwnAttributes(int file) {
  const std::string path = "/proc/self/fd/" + std::to_string(file);
  const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return false;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
  if (got < 0) return true;  // they changed meanwhile: the safe side is to keep the file
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view name(names.c_str() + at);
    if (!name.starts_with("security.")) return true;
    at += name.size() + 1;
  }
  return false;
}

enum class Outcome { kDone, kFailed, kNotPossible };

// The refusals of a rename over the old file that say only that this file system cannot swap
// files that way (a network or FUSE file system, a file on a mount of its own): the file can
// still be rewritten in place.
bool RenameNotPossible(int error) { return error == EXDEV || error == EPERM || error == ENOTSUP || error == EINVAL; }

// Replaces the file at `place` by a fresh file renamed over it. With an existing file (`old`),
// the fresh one is given its owner, group and permission bits first; where that cannot be done,
// or the file system will not rename over the old file, nothing has been touched and the
// replacement is not possible this way.
Outcome ReplaceByRename(const SaveCalls& calls, const Place& place, std::string_view bytes, const struct stat* old) {
  const int directory = place.Directory.Get();
  // An existing file's bits are set exactly once the file is ours; until then it is private.
  std::optional<TemporaryFile> temporary = TemporaryFile::Create(directory, place.Leaf, old ? 0600 : 0666);
  if (!temporary) return old ? Outcome::kNotPossible : Outcome::kFailed;
  if (old) {
    struct stat fresh {};
    if (::fstat(temporary->Fd(), &fresh) != 0) return Outcome::kNotPossible;
    if ((fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid) &&
        ::fchown(temporary->Fd(), old->st_uid, old->st_gid) != 0) {
      return Outcome::kNotPossible;
    }
    // Best effort: a file system without Unix permissions refuses, and the save still matters more.
    (void)::fchmod(temporary->Fd(), old->st_mode & 07777);
  }

  if (!WriteAll(calls, temporary->Fd(), bytes)) return Outcome::kFailed;
  if (calls.Sync(temporary->Fd()) != 0) return Outcome::kFailed;
  if (!temporary->CloseFile()) return Outcome::kFailed;
  // The name must still hold what was checked (the old file, or nothing): what appeared there
  // meanwhile is not the saver's to replace.
  struct stat now {};
  const bool present = ::fstatat(directory, place.Leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (old ? !present || !SameFile(now, *old) : present || errno != ENOENT) return Outcome::kFailed;
  if (calls.Rename(directory, temporary->Name().c_str(), place.Leaf.c_str()) != 0) {
    return old && RenameNotPossible(errno) ? Outcome::kNotPossible : Outcome::kFailed;
  }
  temporary->Renamed();

  // The rename is in place; making it durable is best effort, as nothing could be undone now.
  const Descriptor listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.Valid()) (void)calls.Sync(listing.Get());
  return Outcome::kDone;
}

// Rewrites the file at `place` (`old`) itself: the new bytes over the old ones from the start,
// flushed to disk, then the file cut to their length. Until the cut the old bytes beyond the
// new ones are untouched, so the old bytes the new ones cover, kept in memory, are all that
// must be written back when a step fails. A file the saver may write but not read has no old
// bytes to keep: room for the new ones is taken first where the file system can, so that a
// full disk stops the save before it writes, but a failure after that leaves the file partly
// new.
bool RewriteInPlace(const SaveCalls& calls, const Place& place, std::string_view bytes, const struct stat& old) {
  constexpr int kFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  const auto open = [&](int access) {
    return Descriptor(
        sys::RetryOnEintr([&] { return ::openat(place.Directory.Get(), place.Leaf.c_str(), access | kFlags); }));
  };
  Descriptor file = open(O_RDWR);
  const bool readable = file.Valid();
  if (!file.Valid() && errno == EACCES) file = open(O_WRONLY);
  if (!file.Valid()) return false;
  const int fd = file.Get();
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, old)) return false;

  if (!readable) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      return false;
    }
    const bool written = WriteAll(calls, fd, bytes) && calls.Sync(fd) == 0 &&
                         calls.Truncate(fd, static_cast<off_t>(bytes.size())) == 0;
    if (written) (void)calls.Sync(fd);
    return written;
  }

  std::string kept(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(opened.st_size)), '\0');
  std::size_t got = 0;
  while (got < kept.size()) {
    const ssize_t n = sys::RetryOnEintr(
        [&] { return ::pread(fd, kept.data() + got, kept.size() - got, static_cast<off_t>(got)); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < kept.size() || ::lseek(fd, 0, SEEK_SET) != 0) return false;

  // The descriptor stays open until the restore is disarmed: a signal handler may write the
  // old bytes back through it until then.
  unfinished_save::ArmRestore(fd, kept.data(), kept.size(), opened.st_size);
  const bool written = WriteAll(calls, fd, bytes) && calls.Sync(fd) == 0 &&
                       calls.Truncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (written) {
    (void)calls.Sync(fd);  // the cut is made; making it durable is best effort
  } else {
    const int error = errno;
    (void)unfinished_save::WriteBack(fd, kept.data(), kept.size(), opened.st_size);
    (void)::fsync(fd);
    errno = error;
  }
  unfinished_save::Disarm();
  return written;
}

// Finds the place of `name` below `directory` (the current one when empty).
int Locate(const std::string& directory, std::string_view name, Place& place) {
  Descriptor start = OpenDirectory(AT_FDCWD, directory.empty() ? "." : directory.c_str(), 0);
  if (!start.Valid()) return errno;
  return Resolve(std::move(start), name, place);
}

}  // namespace

SaveCalls SaveCalls::System() {
  return SaveCalls{
      [](int fd, const char* bytes, std::size_t count) -> long { return ::write(fd, bytes, count); },
      [](int fd) { return ::fsync(fd); },
      [](int directory, const char* from, const char* to) { return ::renameat(directory, from, directory, to); },
      [](int fd, off_t length) { return ::ftruncate(fd, length); },
  };
}

PosixFileSystem::PosixFileSystem(std::string directory)
    : directory_(std::move(directory)), calls_(SaveCalls::System()) {}

std::unique_ptr<InputFile> PosixFileSystem::OpenForReading(std::string_view name) {
  Place place;
  if (const int error = Locate(directory_, name, place); error != 0) throw RunTimeError(OpenFailureMessage(error));
  return std::make_unique<PosixInputFile>(OpenRegularFile(place));
}

bool PosixFileSystem::ReplaceFile(std::string_view name, std::string_view bytes) {
  Place place;
  if (Locate(directory_, name, place) != 0) return false;
  const int directory = place.Directory.Get();
  const char* leaf = place.Leaf.c_str();
  RemoveStaleTemporaries(directory, place.Leaf);
  struct stat old {};
  if (::fstatat(directory, leaf, &old, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return false;
    return ReplaceByRename(calls_, place, bytes, nullptr) == Outcome::kDone;
  }
  // Anything but a regular file, a link swapped in since the walk among them, is left alone.
  if (!S_ISREG(old.st_mode)) return false;
  // A file without any write bit is kept as it is by everyone, root included.
  if ((old.st_mode & 0222) == 0) return false;
  if (::faccessat(directory, leaf, W_OK, AT_EACCESS) != 0) return false;

  // A fresh file renamed over the old one must come out as the same file to the user: same
  // owner and group, one name, no attributes of its own. Otherwise the file itself is rewritten.
  const Descriptor file(::openat(directory, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!file.Valid() || ::fstat(file.Get(), &opened) != 0 || !SameFile(opened, old)) return false;
  if (old.st_nlink == 1 && !HasOwnAttributes(file.Get())) {
    const Outcome outcome = ReplaceByRename(calls_, place, bytes, &old);
    if (outcome != Outcome::kNotPossible) return outcome == Outcome::kDone;
  }
  return RewriteInPlace(calls_, place, bytes, old);
}

}  // namespace kalvor
