// The results of the panel: UpdateResults recomputes the design and ShowResults writes every
// result at its place, with its mask, unit text and colours.
#pragma once

#include <string_view>

#include "core/coil_calc.hpp"
#include "panel/panel_state.hpp"

namespace kalvor {

// A constant text of the panel at its cell.
struct PlacedText {
  int Row;
  int Column;
  std::string_view Text;
};

// The fixed-spacing indicator: the frame writes it, and the results show it only while the
// spacing is fixed and blank its cells otherwise.
inline constexpr PlacedText kFixedSpacingIndicator{7, 61, "Spaziatura fissa"};

// The unit of every inductance the panel shows, in UTF-8 as it looks.
inline constexpr std::string_view kInductanceUnit = "µH";

void UpdateResults(PanelState& panel);
void ShowResults(TextConsole& console, const CoilResults& results, const DesignState& design);

}  // namespace kalvor
