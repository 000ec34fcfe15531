// The sixteen PC text colours as the terminal can show them: the VGA palette (base/palette.hpp) in 24-bit colour,
// its nearest match among the xterm 256 colours, or the sixteen ANSI colours, whichever the
// terminal says it has, or no colour at all; and the SGR sequence that selects a cell's
// attribute.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/palette.hpp"
#include "base/screen.hpp"

namespace kalvor {

// kMonochrome is for NO_COLOR and for terminals with fewer than eight colours: cells on the
// panel's light-grey or black background keep the terminal's default colours, every other
// background (the selection, the help bars, the title) is shown in reverse video.
enum class ColourMode { kAnsi16, kIndexed256, kTrueColour, kMonochrome };

// What the terminal offers, from the values of COLORTERM and TERM (either may be null).
ColourMode ColourModeFor(const char* term, const char* colorTerm);

// The ANSI colour number 0-7 of a PC colour's hue: the two orders differ (PC 1 is blue,
// ANSI 1 is red). Bright PC colours 8-15 take the same hue in the bright ANSI range.
int AnsiHue(int pcColour);

// The xterm 256-colour index nearest to `colour`, searched in the colour cube and the grey
// ramp only: indexes 0-15 are the user's theme colours and may be anything.
int NearestIndexed256(Rgb colour);

// The complete SGR sequence for `attribute`: it resets first, so it never depends on what
// the terminal had before.
std::string SgrFor(Attribute attribute, ColourMode mode);

// True when `attribute` is drawn in the terminal's default colours and nothing else, as a
// cleared screen is.
bool IsPlain(Attribute attribute, ColourMode mode);

// The shortest SGR sequence that turns the attribute in force, `from`, into `to`: only the
// parts that differ. Empty when they are equal; the complete sequence when `from` is unknown.
std::string SgrChange(std::optional<Attribute> from, Attribute to, ColourMode mode);

}  // namespace kalvor
