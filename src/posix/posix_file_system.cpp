#include "posix/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "base/run_time_error.hpp"
#include "posix/unfinished_save.hpp"
#include "system/io.hpp"

namespace kalvor {
namespace {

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
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t Read(std::span<unsigned char> into) override {
    ssize_t count;
    do {
      count = ::read(fd_, into.data(), into.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) throw RunTimeError(failure::kDeviceIoError);
    return static_cast<std::size_t>(count);
  }

  void StepBack(std::size_t count) override { ::lseek(fd_, -static_cast<off_t>(count), SEEK_CUR); }

 private:
  int fd_;
};

// Opens `name` for reading only if it names a regular file. The type is checked before the
// open, so that a name that leads to a device never opens it (opening some devices acts), and
// again on the open file, so that a swap in between is caught. O_NONBLOCK keeps a pipe that
// slipped through from blocking the open.
int OpenRegularFile(const char* name) {
  struct stat named {};
  if (::stat(name, &named) != 0) throw RunTimeError(OpenFailureMessage(errno));
  if (!S_ISREG(named.st_mode)) throw RunTimeError(failure::kPathFileAccessError);
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw RunTimeError(OpenFailureMessage(errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    ::close(fd);
    throw RunTimeError(failure::kPathFileAccessError);
  }
  return fd;
}

// The file a replacement updates: the named one itself, or the file a link of that name leads
// to, through any number of links; a link that leads nowhere yet gives the name its file will
// have. Nothing when the links go round or cannot be read.
std::optional<std::string> ReplaceTarget(std::string path) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(entry.st_mode)) return path;
    std::string link(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return std::nullopt;
    link.resize(static_cast<std::size_t>(length));
    if (link.front() != '/') {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) link.insert(0, path, 0, slash + 1);
    }
    path = std::move(link);
  }
  return std::nullopt;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the target, removed again unless it has been renamed over the target, and
// removed too by a signal that ends the program meanwhile.
class TemporaryFile {
 public:
  // Creates it exclusively under a fresh name; `mode` is subject to the umask.
  static std::optional<TemporaryFile> Create(const std::string& target, mode_t mode) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = target + ".tmp";
      for (int i = 0; i < 6; ++i) path += kLetters[letter(random)];
      // Created and recorded for removal in one step that no signal cuts in two.
      const unfinished_save::EndingSignalsHeld held;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
      if (fd >= 0) {
        unfinished_save::ArmRemoval(path.c_str());
        return TemporaryFile(std::move(path), fd);
      }
      if (errno != EEXIST && errno != EINTR) return std::nullopt;
    }
    return std::nullopt;
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
        renamed_(std::exchange(other.renamed_, true)), armed_(std::exchange(other.armed_, false)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    CloseFile();
    if (!renamed_) ::unlink(path_.c_str());
    if (armed_) unfinished_save::Disarm();
  }

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  void Renamed() {
    renamed_ = true;
    armed_ = false;
    unfinished_save::Disarm();
  }

  // Closing reports the write errors that some file systems only report then.
  bool CloseFile() {
    if (fd_ < 0) return true;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR;
  }

 private:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_;
  bool renamed_ = false;
  bool armed_ = true;
};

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
// security labels are left out: a new file in the same directory gets the same.
bool HasOwnAttributes(const std::string& path) {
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

// Replaces `target` by a fresh file renamed over it. With an existing file (`old`), the fresh
// one is given its owner, group and permission bits first; where that cannot be done, nothing
// has been touched and the replacement is not possible this way.
Outcome ReplaceByRename(const SaveCalls& calls, const std::string& target, std::string_view bytes,
                        const struct stat* old) {
  // An existing file's bits are set exactly once the file is ours; until then it is private.
  std::optional<TemporaryFile> temporary = TemporaryFile::Create(target, old ? 0600 : 0666);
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
  if (calls.Rename(temporary->Path().c_str(), target.c_str()) != 0) return Outcome::kFailed;
  temporary->Renamed();

  // The rename is in place; making it durable is best effort, as nothing could be undone now.
  const int directory = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    (void)calls.Sync(directory);
    ::close(directory);
  }
  return Outcome::kDone;
}

// Rewrites the file `target` (`old`) itself: the new bytes over the old ones from the start,
// flushed to disk, then the file cut to their length. Until the cut the old bytes beyond the
// new ones are untouched, so the old bytes the new ones cover, kept in memory, are all that
// must be written back when a step fails.
bool RewriteInPlace(const SaveCalls& calls, const std::string& target, std::string_view bytes,
                    const struct stat& old) {
  const int fd = sys::RetryOnEintr([&] { return ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) return false;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != old.st_dev ||
      opened.st_ino != old.st_ino) {
    ::close(fd);
    return false;
  }

  std::string kept(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(opened.st_size)), '\0');
  std::size_t got = 0;
  while (got < kept.size()) {
    const ssize_t n = sys::RetryOnEintr(
        [&] { return ::pread(fd, kept.data() + got, kept.size() - got, static_cast<off_t>(got)); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < kept.size() || ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return false;
  }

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
  ::close(fd);
  return written;
}

}  // namespace

SaveCalls SaveCalls::System() {
  return SaveCalls{
      [](int fd, const char* bytes, std::size_t count) -> long { return ::write(fd, bytes, count); },
      [](int fd) { return ::fsync(fd); },
      [](const char* from, const char* to) { return std::rename(from, to); },
      [](int fd, off_t length) { return ::ftruncate(fd, length); },
  };
}

PosixFileSystem::PosixFileSystem(std::string directory)
    : directory_(std::move(directory)), calls_(SaveCalls::System()) {}

std::string PosixFileSystem::PathOf(std::string_view name) const {
  if (directory_.empty()) return std::string(name);
  return directory_ + "/" + std::string(name);
}

std::unique_ptr<InputFile> PosixFileSystem::OpenForReading(std::string_view name) {
  const int fd = OpenRegularFile(PathOf(name).c_str());
  return std::make_unique<PosixInputFile>(fd);
}

bool PosixFileSystem::ReplaceFile(std::string_view name, std::string_view bytes) {
  const std::optional<std::string> target = ReplaceTarget(PathOf(name));
  if (!target) return false;
  struct stat old {};
  if (::stat(target->c_str(), &old) != 0) {
    if (errno != ENOENT) return false;
    return ReplaceByRename(calls_, *target, bytes, nullptr) == Outcome::kDone;
  }
  if (!S_ISREG(old.st_mode)) return false;
  // A file without any write bit is kept as it is by everyone, root included.
  if ((old.st_mode & 0222) == 0) return false;
  if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return false;

  // A fresh file renamed over the old one must come out as the same file to the user: same
  // owner and group, one name, no attributes of its own. Otherwise the file itself is rewritten.
  if (old.st_nlink == 1 && !HasOwnAttributes(*target)) {
    const Outcome outcome = ReplaceByRename(calls_, *target, bytes, &old);
    if (outcome != Outcome::kNotPossible) return outcome == Outcome::kDone;
  }
  return RewriteInPlace(calls_, *target, bytes, old);
}

}  // namespace kalvor
