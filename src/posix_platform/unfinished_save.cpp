#include "posix_platform/unfinished_save.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system_calls/io.hpp"
#include "system_calls/signals.hpp"

namespace kalvor::unfinished_save {
namespace {

enum Armed : int { kNothing = 0, kRemoval = 1, kRestore = 2 };

// Written by the save with the signals free to arrive: the kind is set last and cleared
// first, with a fence between, so that a handler never sees a half-written record.
volatile std::sig_atomic_t gArmed = kNothing;
int gRemovalDirectory = -1;
char gRemovalName[256];
int gRestoreFd = -1;
const char* gRestoreBytes = nullptr;
std::size_t gRestoreCount = 0;
off_t gRestoreSize = 0;

void Publish(Armed armed) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gArmed = armed;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

void ArmRemoval(int directory, const char* name) {
  Publish(kNothing);
  const std::size_t length = std::strlen(name);
  if (length >= sizeof gRemovalName) return;  // no such name is made on Linux (NAME_MAX)
  std::memcpy(gRemovalName, name, length + 1);
  gRemovalDirectory = directory;
  Publish(kRemoval);
}

void ArmRestore(int fd, const char* bytes, std::size_t count, off_t size) {
  Publish(kNothing);
  gRestoreFd = fd;
  gRestoreBytes = bytes;
  gRestoreCount = count;
  gRestoreSize = size;
  Publish(kRestore);
}

void Disarm() { Publish(kNothing); }

void UndoFromSignalHandler() {
  const int savedErrno = errno;
  if (gArmed == kRemoval) {
    unlinkat(gRemovalDirectory, gRemovalName, 0);
  } else if (gArmed == kRestore) {
    // Every byte the save may have overwritten is written back, whether or not it got that
    // far: a byte written over with itself is unchanged.
    (void)WriteBack(gRestoreFd, gRestoreBytes, gRestoreCount, gRestoreSize);
  }
  gArmed = kNothing;
  errno = savedErrno;
}

bool WriteBack(int fd, const char* bytes, std::size_t count, off_t size) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n = sys::RetryOnEintr([&] { return pwrite(fd, bytes + done, count - done, static_cast<off_t>(done)); });
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return sys::RetryOnEintr([&] { return ftruncate(fd, size); }) == 0;
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigfillset(&ending);
  for (const int fault : sys::kCrashSignals) sigdelset(&ending, fault);
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kalvor::unfinished_save
