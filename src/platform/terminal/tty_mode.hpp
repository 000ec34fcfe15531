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

}  // namespace kalvor
