// The real terminal as the session core's adapter: raw keyboard through the key decoder,
// alternate screen, hidden cursor, the model screen written as a difference against the last
// frame sent, and the terminal restored on every way out.
#pragma once

#include <memory>
#include <string>

#include "base/session.hpp"
#include "posix_platform/posix_file_system.hpp"
#include "terminal/glyphs.hpp"
#include "terminal/palette.hpp"
#include "terminal/terminal_caps.hpp"

namespace kalvor {

class TerminalPlatform : public Session {
 public:
  // The terminal to take over and what it can show.
  struct Options {
    int InputFd = 0;
    int OutputFd = 1;
    ColourMode Colours = ColourMode::kAnsi16;
    GlyphMode Glyphs = GlyphMode::kAscii;
    TerminalCaps Caps;
  };

  // Takes over the terminal on standard input and output, its colours, glyphs and abilities as
  // TERM's terminfo entry, COLORTERM, NO_COLOR and the locale describe them; nullptr with
  // `error` set when they are not a terminal (the terminal is then left untouched).
  static std::unique_ptr<TerminalPlatform> Open(std::string& error);
  // The same with everything given. One terminal at a time: the signal handlers are the
  // process's.
  static std::unique_ptr<TerminalPlatform> Open(const Options& options, std::string& error);

  // Restore() gives the terminal back as it was found; the destructor calls it too.

  // Files by name in the current directory.
  FileSystem& Files() override { return files_; }

 private:
  PosixFileSystem files_;
};

}  // namespace kalvor
