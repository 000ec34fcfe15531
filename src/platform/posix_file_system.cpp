#include "platform/posix_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <utility>

#include "base/run_time_error.hpp"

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
// to.
std::optional<std::string> ReplaceTarget(std::string target) {
  struct stat entry {};
  if (::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return std::nullopt;
    target = resolved.get();
  }
  return target;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the target, removed again unless it has been renamed over the target.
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
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
      if (fd >= 0) return TemporaryFile(std::move(path), fd);
      if (errno != EEXIST && errno != EINTR) return std::nullopt;
    }
    return std::nullopt;
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
        renamed_(std::exchange(other.renamed_, true)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    CloseFile();
    if (!renamed_) ::unlink(path_.c_str());
  }

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  void Renamed() { renamed_ = true; }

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

}  // namespace

SaveCalls SaveCalls::System() {
  return SaveCalls{
      [](int fd, const char* bytes, std::size_t count) -> long { return ::write(fd, bytes, count); },
      [](int fd) { return ::fsync(fd); },
      [](const char* from, const char* to) { return std::rename(from, to); },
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
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return false;
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return false;
  }

  // An existing file's bits are set exactly once the file is ours; until then it is private.
  std::optional<TemporaryFile> temporary = TemporaryFile::Create(*target, exists ? 0600 : 0666);
  if (!temporary) return false;
  // Best effort: a file system without Unix permissions refuses, and the save still matters more.
  if (exists) (void)::fchmod(temporary->Fd(), old.st_mode & 0777);

  if (!WriteAll(calls_, temporary->Fd(), bytes)) return false;
  if (calls_.Sync(temporary->Fd()) != 0) return false;
  if (!temporary->CloseFile()) return false;
  if (calls_.Rename(temporary->Path().c_str(), target->c_str()) != 0) return false;
  temporary->Renamed();

  // The rename is in place; making it durable is best effort, as nothing could be undone now.
  const int directory = ::open(DirectoryOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    (void)calls_.Sync(directory);
    ::close(directory);
  }
  return true;
}

}  // namespace kalvor
