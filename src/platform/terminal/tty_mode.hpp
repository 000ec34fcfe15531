// The terminal modes of the panel: the escape sequences that take the screen over and give it
// back, with the keyboard mode in force undone or put back along with them. Restore, a command
// run and the signal handlers all use these, so the terminal is left the same way on every path.
#pragma once

#include <string>
#include <string_view>

namespace kalvor {

// Alternate screen, cursor hidden, autowrap off: writing the bottom-right cell of a terminal
// exactly as tall as the panel must not scroll it.
inline constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";

// Plain colours, autowrap on, cursor shown, the user's own screen back.
inline constexpr std::string_view kGiveScreenBack = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The screen taken, then `keyboard` (which lives on the alternate screen, so it goes after).
inline std::string TakeScreenWith(std::string_view keyboard) {
  std::string bytes(kTakeScreen);
  bytes += keyboard;
  return bytes;
}

// `keyboard` undone first, while still on the alternate screen, then the screen given back.
inline std::string GiveScreenBackWith(std::string_view keyboard) {
  std::string bytes(keyboard);
  bytes += kGiveScreenBack;
  return bytes;
}

}  // namespace kalvor
