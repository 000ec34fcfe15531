#include "platform/terminal/terminal_platform.hpp"

namespace kalvor {

// Placeholder until the terminal is built.
std::unique_ptr<TerminalPlatform> TerminalPlatform::Open(std::string& error) {
  error = "the terminal is not built yet";
  return nullptr;
}

}  // namespace kalvor
