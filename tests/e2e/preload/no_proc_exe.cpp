// A preloaded library for the end-to-end tests: the running program cannot open
// /proc/self/exe, as where /proc is not mounted, while every other file opens as usual. For
// machines where a test cannot hide /proc in a mount namespace of its own (a chroot, a
// container without the right).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

bool Hidden(const char* path) { return path != nullptr && std::strcmp(path, "/proc/self/exe") == 0; }

template <typename Open>
Open Next(const char* name) {
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);

int Refused() {
  errno = ENOENT;
  return -1;
}

}  // namespace

extern "C" {

// The mode argument is there only with O_CREAT or O_TMPFILE; it is passed on either way.
#define KALVOR_MODE_OF(flags, last)        \
  va_list arguments;                        \
  va_start(arguments, last);                \
  const mode_t mode = ModeOf(flags, arguments); \
  va_end(arguments)

int open(const char* path, int flags, ...) {
  KALVOR_MODE_OF(flags, flags);
  return Hidden(path) ? Refused() : Next<OpenCall>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  KALVOR_MODE_OF(flags, flags);
  return Hidden(path) ? Refused() : Next<OpenCall>("open64")(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  KALVOR_MODE_OF(flags, flags);
  return Hidden(path) ? Refused() : Next<OpenAtCall>("openat")(directory, path, flags, mode);
}

}  // extern "C"
