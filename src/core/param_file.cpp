#include "core/param_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

#include "base/run_time_error.hpp"
#include "console/file_number_text.hpp"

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

// The open file, a character at a time, read in blocks. The file ends at its physical end or
// at its first character 26.
class FileReader final : public CharacterReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}

  std::optional<unsigned char> Next() override {
    if (pushedBack_) {
      const unsigned char character = *pushedBack_;
      pushedBack_.reset();
      return character;
    }
    if (ended_) return std::nullopt;
    if (begin_ == end_ && !Refill()) {
      ended_ = true;
      return std::nullopt;
    }
    const unsigned char character = buffer_[begin_++];
    if (character == 26) {
      ended_ = true;
      return std::nullopt;
    }
    return character;
  }

  void PushBack(unsigned char character) override { pushedBack_ = character; }

  // Moves the file back over what was read ahead but not taken, so that the channel stands
  // just after the last character the fields consumed.
  void GiveBackReadAhead() {
    const auto unread = static_cast<off_t>(end_ - begin_) + (pushedBack_ ? 1 : 0);
    if (unread > 0) ::lseek(fd_, -unread, SEEK_CUR);
    begin_ = end_ = 0;
    pushedBack_.reset();
  }

 private:
  bool Refill() {
    ssize_t count;
    do {
      count = ::read(fd_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) throw RunTimeError(failure::kDeviceIoError);
    begin_ = 0;
    end_ = static_cast<std::size_t>(count);
    return count > 0;
  }

  int fd_;
  std::array<unsigned char, 4096> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::optional<unsigned char> pushedBack_;
};

// Reads the first five fields from the open file into `saved` and leaves the file just after
// the fifth.
void ReadFields(int fd, SavedParams& saved) {
  FileReader reader(fd);
  for (int item = 1; item <= kSavedCount; ++item) saved[static_cast<Item>(item)] = ParseNumberField(reader);
  reader.GiveBackReadAhead();
}

// The file a save replaces: PARAM.DAT itself, or the file a link of that name leads to, so that
// the link survives the save and the file it names is the one updated.
std::optional<std::string> SaveTarget() {
  std::string target(kParamFileName);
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

void ReadParamFile(const std::string& name, SavedParams& saved) {
  const int fd = OpenRegularFile(name.c_str());
  const std::unique_ptr<const int, void (*)(const int*)> closing(&fd, [](const int* open) { ::close(*open); });
  ReadFields(fd, saved);
}

std::string ParamFileText(const SavedParams& values) {
  std::string text;
  for (const float value : values.Values) {
    text += NumberToText(value);
    text += "\r\n";
  }
  return text;
}

SaveCalls SaveCalls::System() {
  return SaveCalls{
      [](int fd, const char* bytes, std::size_t count) -> long { return ::write(fd, bytes, count); },
      [](int fd) { return ::fsync(fd); },
      [](const char* from, const char* to) { return std::rename(from, to); },
  };
}

ParamChannel::ParamChannel() : calls_(SaveCalls::System()) {}

ParamChannel::~ParamChannel() { Close(); }

void ParamChannel::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void ParamChannel::LoadParams(SavedParams& saved) {
  Close();
  fd_ = OpenRegularFile(std::string(kParamFileName).c_str());
  ReadFields(fd_, saved);
}

bool ParamChannel::WriteParams(const SavedParams& values) {
  Close();
  const std::string text = ParamFileText(values);

  const std::optional<std::string> target = SaveTarget();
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

  if (!WriteAll(calls_, temporary->Fd(), text)) return false;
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
