// The terminal modes of the panel: the keyboard settings of raw mode and the escape sequences
// that take the screen over and give it back.
#pragma once

#include <termios.h>

#include <string_view>

namespace kalvor {

// Every byte as it is typed: no echo, no line editing, no signal or flow-control keys (Ctrl+C,
// Ctrl+Z, Ctrl+S are keys of the panel), 8-bit input, no output processing.
termios RawModeOf(const termios& original);

// The settings that matter for the keyboard and the output, compared field by field.
bool SameTerminalModes(const termios& a, const termios& b);

// Alternate screen, cursor hidden, autowrap off: writing the bottom-right cell of a terminal
// exactly as tall as the panel must not scroll it.
inline constexpr std::string_view kTakeScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";

// Plain colours, autowrap on, cursor shown, the user's own screen back.
inline constexpr std::string_view kGiveScreenBack = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

}  // namespace kalvor
