// One owner for what the system hands out and must be given back: a file descriptor, closed when
// its owner goes, and a directory stream, closed the same way. Move-only; an owner moved from
// owns nothing.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace kalvor::sys {

template <typename Handle, Handle kNone, int (*kClose)(Handle)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      (void)Close();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  ~Owned() { (void)Close(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle Get() const { return handle_; }
  bool Valid() const { return handle_ != kNone; }

  // Gives the handle up to another owner (as fdopendir takes a descriptor over).
  Handle Release() { return std::exchange(handle_, kNone); }

  // Closes it now, for the caller that wants to know how that went (some file systems report a
  // failed write only then): what the close call returns, errno set as it leaves it; 0 when
  // there was nothing to close.
  int Close() {
    if (handle_ == kNone) return 0;
    return kClose(std::exchange(handle_, kNone));
  }

 private:
  Handle handle_ = kNone;
};

using Descriptor = Owned<int, -1, ::close>;
using DirectoryStream = Owned<DIR*, nullptr, ::closedir>;

}  // namespace kalvor::sys
