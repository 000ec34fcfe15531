#include "windows/windows_file_system.hpp"

#include "windows/win32.hpp"

#include <random>
#include <string>

#include "base/run_time_error.hpp"
#include "windows/wide_text.hpp"

namespace kalvor {
namespace {

std::string_view OpenFailureMessage(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return failure::kFileNotFound;
    case ERROR_PATH_NOT_FOUND: return failure::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return failure::kPermissionDenied;
    case ERROR_TOO_MANY_OPEN_FILES: return failure::kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME: return failure::kBadFileName;
    case ERROR_NOT_READY: return failure::kDiskNotReady;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return failure::kOutOfMemory;
    default: return failure::kPathFileAccessError;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (Valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : file_(handle) {}

  std::size_t Read(std::span<unsigned char> into) override {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
    if (!ReadFile(file_.Get(), into.data(), wanted, &count, nullptr)) throw RunTimeError(failure::kDeviceIoError);
    return count;
  }

  void StepBack(std::size_t count) override {
    LARGE_INTEGER move;
    move.QuadPart = -static_cast<LONGLONG>(count);
    SetFilePointerEx(file_.Get(), move, nullptr, FILE_CURRENT);
  }

 private:
  Handle file_;
};

// Whether `path` names something that is not a regular file: a directory, a device (CON, NUL,
// COM1 and the like, in any directory), a pipe. A name that leads nowhere is none of these.
bool NamesSomethingElse(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

bool IsDiskFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WriteWhole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A temporary file beside `target`, created under a fresh name; removed unless released.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::wstring& target) {
    static constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring path = target + L".tmp";
      for (int i = 0; i < 6; ++i) path += kLetters[letter(random)];
      HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file_ = std::make_unique<Handle>(handle);
        path_ = std::move(path);
        return;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
  }
  ~TemporaryFile() {
    if (file_) file_->Close();
    if (!path_.empty() && !released_) DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool Made() const { return file_ != nullptr; }
  // Writes the bytes whole and to the disk, and closes the file.
  bool Fill(std::string_view bytes) {
    const bool ok = WriteWhole(file_->Get(), bytes) && FlushFileBuffers(file_->Get());
    file_->Close();
    return ok;
  }
  const std::wstring& Path() const { return path_; }
  void Release() { released_ = true; }

 private:
  std::unique_ptr<Handle> file_;
  std::wstring path_;
  bool released_ = false;
};

// The full path of `name`: the swap names the file and its replacement by their folder, which
// a bare name leaves empty (wine's ReplaceFileW refuses that).
std::wstring FullPath(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

}  // namespace

std::unique_ptr<InputFile> WindowsFileSystem::OpenForReading(std::string_view name) {
  const std::wstring path = windows::Widen(name);
  if (NamesSomethingElse(path)) throw RunTimeError(failure::kPathFileAccessError);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw RunTimeError(OpenFailureMessage(GetLastError()));
  auto opened = std::make_unique<WindowsInputFile>(file);
  // Checked again on what was opened, so that a swap in between is caught.
  if (!IsDiskFile(file)) throw RunTimeError(failure::kPathFileAccessError);
  return opened;
}


bool WindowsFileSystem::ReplaceFile(std::string_view name, std::string_view bytes) {
  const std::wstring target = FullPath(windows::Widen(name));
  if (NamesSomethingElse(target)) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A read-only file is one the user may not write: it is left as it is.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;

  TemporaryFile temporary(target);
  if (!temporary.Made() || !temporary.Fill(bytes)) return false;
  bool swapped = false;
  if (exists) {
    // The old file's attributes, security descriptor and creation time go to the new bytes.
    swapped = ReplaceFileW(target.c_str(), temporary.Path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr) != 0;
    // The attributes the user sets by hand, once more in case the swap did not carry them
    // (wine's does not).
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = swapped ? GetFileAttributesW(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept)) {
      SetFileAttributesW(target.c_str(), (now & ~kKept & ~FILE_ATTRIBUTE_NORMAL) | (attributes & kKept));
    }
  } else {
    swapped = MoveFileExW(temporary.Path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (swapped) temporary.Release();
  return swapped;
}

}  // namespace kalvor
