// A pseudo-terminal of 80 x 25 for the terminal platform's tests: the test plays the user and
// the terminal emulator on the master side, the program under test gets the slave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace kalvor::test {

// The settings that matter for the keyboard and the output, compared field by field.
inline bool SameTerminalModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// A new pseudo-terminal of `rows` x `columns`: its master side (closed on exec) and the name
// of its slave side, for whoever is to open it; a master of -1 when none could be made.
struct PseudoTerminalPair {
  int Master = -1;
  std::string SlaveName;
};
inline PseudoTerminalPair OpenPseudoTerminal(int rows, int columns) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return {};
  const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  if (name == nullptr) {
    close(master);
    return {};
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
  return {master, name};
}

class PseudoTerminal {
 public:
  PseudoTerminal() {
    PseudoTerminalPair pair = OpenPseudoTerminal(25, 80);
    if (pair.Master < 0) return;
    slave_ = open(pair.SlaveName.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
      close(pair.Master);
      return;
    }
    master_ = pair.Master;
    name_ = std::move(pair.SlaveName);
    tcgetattr(slave_, &original_);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  int Slave() const { return slave_; }
  const std::string& Name() const { return name_; }
  const termios& Original() const { return original_; }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  // The emulator's side closes, as when the connection to the terminal drops.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

  // Keys typed by the user, or replies sent by the terminal.
  void Type(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
  }

  // Waits until what was typed can be read on the program's side.
  bool WaitTyped(std::chrono::milliseconds patience = std::chrono::seconds(2)) const {
    pollfd fd{slave_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(patience.count())) == 1;
  }

  // What the program has written since the last call, read until `needle` has come (or
  // `patience` has passed; then the test's own expectations fail).
  std::string ReadUntil(std::string_view needle, std::chrono::milliseconds patience = std::chrono::seconds(3)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (pending_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) break;
    }
    return Take();
  }

  // What the program has written since the last call, without waiting for more.
  std::string ReadAvailable() {
    while (ReadSome(0)) {
    }
    return Take();
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) != 1 || !(fd.revents & POLLIN)) return false;
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  std::string Take() {
    std::string taken;
    taken.swap(pending_);
    return taken;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  termios original_{};
  std::string pending_;
};

}  // namespace kalvor::test
