// The terminal platform opened on a test's pseudo-terminal, sized `rows` x `columns` first.
#pragma once

#include <sys/ioctl.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/pseudo_terminal.hpp"
#include "terminal/terminal_platform.hpp"

namespace kalvor::test {

inline std::unique_ptr<TerminalPlatform> OpenOnPty(PseudoTerminal& pty, int rows = 25, int columns = 80) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(pty.Slave(), TIOCSWINSZ, &size);
  TerminalPlatform::Options options;
  options.InputFd = options.OutputFd = pty.Slave();
  std::string error;
  auto platform = TerminalPlatform::Open(options, error);
  EXPECT_NE(platform, nullptr) << error;
  return platform;
}

}  // namespace kalvor::test
