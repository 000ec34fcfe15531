#include "panel/value_fields.hpp"

#include <string>

#include "pc_console/numeric_formats.hpp"
#include "panel/panel_colours.hpp"
#include "panel/panel_layout.hpp"

namespace kalvor {
namespace {

void MoveTo(TextConsole& console, const layout::ValueField& field) {
  console.MoveCursor(field.At.Row, field.At.Column);
}

void WriteValue(TextConsole& console, const DesignState& design, const layout::ValueField& field) {
  MoveTo(console, field);
  console.WriteField(FormatMasked(*field.Mask, design[field.Shows]), true);
}

}  // namespace

void DrawValueFields(TextConsole& console, const DesignState& design) {
  static const std::string entryLine = layout::Encoded(layout::kInductanceEntryLine);
  static const std::string entryMarker = layout::Encoded(layout::kInductanceEntryMarker);
  const layout::ValueField& entry = layout::FieldOf(Item::InductanceEntry);

  // Everything in the normal colours first, so the item left behind loses its highlight.
  UseColours(console, layout::kFieldColours);
  for (const layout::ValueField& field : layout::kValueFields) {
    if (field.Mask) WriteValue(console, design, field);
  }
  MoveTo(console, entry);
  console.WriteText(entryLine, false);

  // The selected item once more, the same text in black on cyan.
  UseColours(console, layout::kSelectedColours);
  for (const layout::ValueField& field : layout::kValueFields) {
    if (field.Mask && design.Selects(field.Shows)) WriteValue(console, design, field);
  }
  if (design.Selects(Item::InductanceEntry)) {
    MoveTo(console, entry);
    console.WriteText(entryMarker, false);
    console.WriteText("", true);
  }
}

}  // namespace kalvor
