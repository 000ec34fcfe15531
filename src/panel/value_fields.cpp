#include "panel/value_fields.hpp"

namespace kalvor {

// Placeholder until the value fields are built.
void DrawValueFields(TextConsole&, const DesignState&) {}

}  // namespace kalvor
