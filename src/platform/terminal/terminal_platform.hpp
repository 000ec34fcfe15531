// The real terminal: raw keyboard, alternate screen, hidden cursor, the model screen written
// as a difference against the last frame sent, and the terminal restored on every way out.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace kalvor {

class TerminalPlatform : public Platform {
 public:
  // Takes over the terminal on standard input and output; nullptr with `error` set when they
  // are not a terminal (the terminal is then left untouched).
  static std::unique_ptr<TerminalPlatform> Open(std::string& error);

  // Gives the terminal back as it was found. Called again by the destructor; idempotent.
  virtual void Restore() = 0;
};

}  // namespace kalvor
