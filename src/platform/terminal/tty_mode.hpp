// The terminal modes of the panel: the escape sequences that take the screen over and give it
// back, with the keyboard mode in force undone or put back along with them and whatever modes
// a command run from the panel left behind reset. Restore, a command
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

// The modes another program may have left on, each put back to the terminal's own: insert
// mode, origin mode, the scroll region, every kind of mouse report, the application cursor
// keys and keypad. They are written while the alternate screen shows, where resetting the
// scroll region and origin mode may move the cursor freely. (The colours need no entry: the
// screen given back has plain ones, and the panel sets its own on a screen taken again.)
inline constexpr std::string_view kOtherProgramsModesOff =
    "\x1b[4l\x1b[?6l\x1b[r"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1l\x1b>";

// The screen taken with whatever another program left reset, then `keyboard` (which lives on
// the alternate screen, so it goes after).
inline std::string TakeScreenWith(std::string_view keyboard) {
  std::string bytes(kTakeScreen);
  bytes += kOtherProgramsModesOff;
  bytes += keyboard;
  return bytes;
}

// `keyboard` undone first, while still on the alternate screen, the modes another program may
// have left reset, then the screen given back.
inline std::string GiveScreenBackWith(std::string_view keyboard) {
  std::string bytes(keyboard);
  bytes += kOtherProgramsModesOff;
  bytes += kGiveScreenBack;
  return bytes;
}

}  // namespace kalvor
