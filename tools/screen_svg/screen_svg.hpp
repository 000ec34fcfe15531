// The model screen as an SVG picture: cells in the VGA palette, glyphs in a monospace font
// stretched to the cell grid, the block glyphs as exact rectangles so the banner and the
// former stay solid whatever font the viewer has, and the box lines as strokes that join.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_event.hpp"
#include "base/screen.hpp"

namespace kalvor::screen_svg {

std::string RenderSvg(const Screen& screen);

// Key presses from a comma-separated list of names (up, down, left, right, pgup, pgdn, enter,
// esc, plus, minus, comma) and single characters ("+", "q", "M"), each as a terminal sends it;
// nothing, with `error` set, when a name is unknown.
std::optional<std::vector<KeyEvent>> ParseKeys(std::string_view list, std::string* error);

}  // namespace kalvor::screen_svg
