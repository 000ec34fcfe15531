#include "panel/edit_rules.hpp"

namespace kalvor {

// Placeholder until the rules are built.
void ApplyEditKey(EditKey, DesignState&) {}

}  // namespace kalvor
