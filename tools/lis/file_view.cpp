#include "file_view.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "system_calls/io.hpp"

namespace lis {
namespace {

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// The mapping a CutShortGuard watches, for its SIGBUS handler.
struct Guarded {
  std::uintptr_t Start = 0;
  std::uintptr_t End = 0;  // of its last page
  std::uintptr_t Page = 0;
  struct sigaction Previous {};
};
Guarded gGuarded;
// The start of the mapping whose missing pages were replaced by zeros, or 0.
volatile std::uintptr_t gZeroedMapping = 0;

void OnBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code == BUS_ADRERR && at >= gGuarded.Start && at < gGuarded.End) {
    // Zeros from this page to the end of the mapping, so that the read goes on and no later
    // one faults. mmap is a bare system call, safe here though POSIX does not list it.
    const std::uintptr_t page = at / gGuarded.Page * gGuarded.Page;
    void* const zeros = ::mmap(reinterpret_cast<void*>(page), gGuarded.End - page, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      gZeroedMapping = gGuarded.Start;
      return;
    }
  }
  // Not the viewer's file: the handler from before takes it. A fault comes again when this
  // handler returns; a signal sent by someone is sent again, held until then.
  ::sigaction(SIGBUS, &gGuarded.Previous, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

CutShortGuard::CutShortGuard(const FileView& file) {
  if (!file.mapped_) return;
  gGuarded.Page = PageSize();
  gGuarded.Start = reinterpret_cast<std::uintptr_t>(file.data_);
  gGuarded.End = gGuarded.Start + (file.size_ + gGuarded.Page - 1) / gGuarded.Page * gGuarded.Page;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigfillset(&action.sa_mask);
  active_ = ::sigaction(SIGBUS, &action, &gGuarded.Previous) == 0;
}

CutShortGuard::~CutShortGuard() {
  if (active_) ::sigaction(SIGBUS, &gGuarded.Previous, nullptr);
  gGuarded.Start = gGuarded.End = 0;
}

bool FileView::CutShort() const {
  if (!mapped_) return false;
  if (gZeroedMapping == reinterpret_cast<std::uintptr_t>(data_)) return true;
  // A cut inside the last page reads zeros without a fault: the size tells.
  struct stat info {};
  return ::fstat(fd_, &info) == 0 && static_cast<std::uintmax_t>(info.st_size) < size_;
}

FileView::~FileView() { Close(); }

FileView::FileView(FileView&& other) noexcept { *this = std::move(other); }

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this == &other) return *this;
  Close();
  mapped_ = std::exchange(other.mapped_, false);
  size_ = std::exchange(other.size_, 0);
  fd_ = std::exchange(other.fd_, -1);
  read_ = std::move(other.read_);
  data_ = mapped_ ? std::exchange(other.data_, nullptr) : read_.data();
  other.data_ = nullptr;
  return *this;
}

void FileView::Close() {
  if (mapped_) ::munmap(const_cast<char*>(data_), size_);
  if (mapped_ && gZeroedMapping == reinterpret_cast<std::uintptr_t>(data_)) gZeroedMapping = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mapped_ = false;
  data_ = nullptr;
  size_ = 0;
  std::string().swap(read_);
}

int FileView::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = kNotRegular;
  } else if (info.st_size > 0) {
    void* at = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      error = errno;
    } else {
      data_ = static_cast<const char*>(at);
      size_ = static_cast<std::size_t>(info.st_size);
      mapped_ = true;
      fd_ = fd;
    }
  } else {
    // No size to map: read what there is, a piece at a time straight into the string (a
    // buffer of that size on the stack would be most of what the viewer needs of it).
    try {
      constexpr std::size_t kPiece = 65536;
      for (;;) {
        const std::size_t had = read_.size();
        read_.resize(had + kPiece);
        const ssize_t n = kalvor::sys::RetryOnEintr([&] { return ::read(fd, read_.data() + had, kPiece); });
        read_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) {
          error = errno;
          break;
        }
        if (n == 0) break;
      }
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    if (error != 0) std::string().swap(read_);
    data_ = read_.data();
    size_ = read_.size();
  }
  if (fd != fd_) ::close(fd);
  return error;
}

void FileView::LetGo(std::size_t offset, std::size_t length) const {
  if (!mapped_ || length == 0) return;
  // Whole pages inside the range only.
  const std::size_t page = PageSize();
  const std::size_t first = (offset + page - 1) / page * page;
  const std::size_t end = std::min(offset + length, size_) / page * page;
  if (end <= first) return;
  // The mapping is private and never written: its pages are the file's and come back as
  // they were.
  ::madvise(const_cast<char*>(data_) + first, end - first, MADV_DONTNEED);
}

bool LineCount::Advance(std::size_t bytes) {
  const std::string_view file = file_.Bytes();
  const std::size_t end = bytes >= file.size() - counted_ ? file.size() : counted_ + bytes;
  const char* at = file.data() + counted_;
  const char* const stop = file.data() + end;
  while (at < stop) {
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(stop - at));
    if (!feed) break;
    ++feeds_;
    at = static_cast<const char*>(feed) + 1;
  }
  file_.LetGo(counted_, end - counted_);
  counted_ = end;
  return Known();
}

std::optional<std::size_t> LineCount::Total() const {
  if (!Known()) return std::nullopt;
  const std::string_view file = file_.Bytes();
  if (file.empty()) return 0;
  return file.back() == '\n' ? feeds_ : feeds_ + 1;
}

}  // namespace lis
