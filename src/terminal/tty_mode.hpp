// The terminal modes of the panel as an xterm gets them: the escape sequences that take the
// screen over and give it back. Each terminal's own forms, built from its capabilities, come
// from terminal_caps; the session wraps the keyboard mode in force in them, so the terminal is
// left the same way on every path.
#pragma once

#include <string_view>

namespace kalvor {

// How an xterm's screen is taken (TakeScreenSequence of terminal_caps gives each terminal its
// own): alternate screen, cursor hidden, autowrap off, since writing the bottom-right cell of a
// terminal exactly as tall as the panel must not scroll it.
inline constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";

// And given back: plain colours, autowrap on, cursor shown, the user's own screen back.
inline constexpr std::string_view kGiveScreenBack = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The modes another program may have left on, each put back to the terminal's own: insert
// mode, origin mode, the scroll region, every kind of mouse report, focus reports, bracketed
// paste, the application cursor keys and keypad. They are written while the alternate screen shows, where resetting the
// scroll region and origin mode may move the cursor freely. (The colours need no entry: the
// screen given back has plain ones, and the panel sets its own on a screen taken again.)
inline constexpr std::string_view kOtherProgramsModesOff =
    "\x1b[4l\x1b[?6l\x1b[r"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1004l\x1b[?2004l"
    "\x1b[?1l\x1b>";

}  // namespace kalvor
