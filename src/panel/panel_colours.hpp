// The colours of the panel, one named pair for each part of the screen they paint, foreground
// on background in the PC's colour numbers. Every colour change of the panel goes through here.
#pragma once

#include "pc_console/text_console.hpp"

namespace kalvor {

struct ColourPair {
  int Foreground;
  int Background;
};

namespace colours {
inline constexpr ColourPair kNormal{1, 7};        // blue on light grey: the panel's own
inline constexpr ColourPair kHighlight{0, 3};     // black on cyan: the selected item
inline constexpr ColourPair kLabel{0, 7};         // black on light grey: the words beside a result
inline constexpr ColourPair kUnit{10, 0};         // light green on black: the unit after a result
inline constexpr ColourPair kLoop{7, 0};          // light grey on black: the loop antenna row
inline constexpr ColourPair kFixedSpacing{11, 0}; // light cyan on black: "Spaziatura fissa" shown
inline constexpr ColourPair kHelpBar{0, 3};       // black on cyan: the two bars of rows 24 and 25
inline constexpr ColourPair kTitle{11, 1};        // light cyan on blue: the title of row 1
inline constexpr ColourPair kContact{10, 0};      // light green on black: the contact line
inline constexpr ColourPair kTurns{1, 6};         // blue on brown: the winding on its former
inline constexpr ColourPair kFormer{6, 6};        // brown on brown: the former's solid ends
inline constexpr ColourPair kCapacitor{0, 7};     // black on light grey: the capacitor symbol
inline constexpr ColourPair kBanner{14, 0};       // yellow on black: the splash banner
inline constexpr ColourPair kSplashRule{7, 0};    // light grey on black: the rule under it
inline constexpr ColourPair kDisclaimer{2, 0};    // green on black: the disclaimer
inline constexpr ColourPair kWarning{15, 4};      // white on red: a design past its limits, a target not reached
}  // namespace colours

inline void UseColours(TextConsole& console, ColourPair colours) {
  console.SetColours(colours.Foreground, colours.Background);
}

}  // namespace kalvor
