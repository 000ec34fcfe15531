// The keyboard settings of a full-screen program.
#pragma once

#include <termios.h>

namespace kalvor::sys {

// Every byte as it is typed: no echo, no line editing, no signal or flow-control keys (Ctrl+C,
// Ctrl+Z, Ctrl+S reach the program as keys), 8-bit input, and no output processing, so a line
// feed moves down without returning (full-screen output places its own CR).
termios RawModeOf(const termios& original);

}  // namespace kalvor::sys
