#include "panel/value_fields.hpp"

#include <array>
#include <string>

#include "base/cp437.hpp"
#include "console/numeric_formats.hpp"
#include "panel/panel_colours.hpp"

namespace kalvor {
namespace {

struct ValueField {
  Item Shows;
  const NumericMask& Mask;
};

// The five values, in the order they are written; the turns and the diameter may hold halves.
constexpr std::array<ValueField, 5> kValueFields = {{
    {Item::CoilLength, masks::kWhole},
    {Item::Turns, masks::kOneDecimal},
    {Item::FormerDiameter, masks::kOneDecimal},
    {Item::CapMin, masks::kWhole},
    {Item::CapMax, masks::kWhole},
}};

constexpr const char* kInductanceEntryLine = " ↓↑ Varia solo Ind.za";
// The highlight of item 6 covers only the blank and the two arrows.
constexpr const char* kInductanceEntryMarker = " ↓↑";

void MoveTo(TextConsole& console, Item item) {
  const FieldCell& cell = FieldOf(item);
  console.MoveCursor(ToWhole(cell.Row), ToWhole(cell.Column));
}

void WriteValue(TextConsole& console, const DesignState& design, const ValueField& field) {
  MoveTo(console, field.Shows);
  console.WriteField(FormatMasked(field.Mask, design[field.Shows]), true);
}

}  // namespace

void DrawValueFields(TextConsole& console, const DesignState& design) {
  static const std::string entryLine = cp437::FromUtf8(kInductanceEntryLine);
  static const std::string entryMarker = cp437::FromUtf8(kInductanceEntryMarker);

  // Everything in the normal colours first, so the item left behind loses its highlight.
  UseColours(console, colours::kNormal);
  for (const ValueField& field : kValueFields) WriteValue(console, design, field);
  MoveTo(console, Item::InductanceEntry);
  console.WriteText(entryLine, false);

  // The selected item once more, the same text in black on cyan.
  UseColours(console, colours::kHighlight);
  for (const ValueField& field : kValueFields) {
    if (design.Selection == static_cast<float>(field.Shows)) WriteValue(console, design, field);
  }
  if (design.Selection == static_cast<float>(Item::InductanceEntry)) {
    MoveTo(console, Item::InductanceEntry);
    console.WriteText(entryMarker, false);
    console.WriteText("", true);
  }
}

}  // namespace kalvor
