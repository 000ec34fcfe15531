#include "posix_platform/seal.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


#include "system_calls/io.hpp"

#include "system_calls/descriptor.hpp"

namespace kalvor {
namespace {

// The whole file mapped into memory for as long as it lives: one pass, no copy.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const sys::Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return;
    struct stat info {};
    if (fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::size_t>(info.st_size);
      ok_ = true;
      if (size_ > 0) {
        void* at = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
        if (at == MAP_FAILED) {
          ok_ = false;
          size_ = 0;
        } else {
          data_ = static_cast<const unsigned char*>(at);
          madvise(at, size_, MADV_SEQUENTIAL);
        }
      }
    }
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool Ok() const { return ok_; }
  std::span<const unsigned char> Bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace

bool FileHasValidSeal(const std::string& path) {
  const MappedFile file(path);
  return file.Ok() && HasValidSeal(file.Bytes());
}

bool SealFile(const std::string& path) {
  std::string sealed;
  {
    const MappedFile file(path);
    if (!file.Ok()) return false;
    sealed = Sealed(file.Bytes());
  }  // unmapped before the file is cut
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = sys::WriteAll(fd, sealed);
  return close(fd) == 0 && written;
}

}  // namespace kalvor
