#include "support/scripted_run.hpp"

namespace kalvor::test {

std::optional<int> ScriptedRun::Run() {
  try {
    return App.Run();
  } catch (const ScriptExhausted&) {
    return std::nullopt;
  }
}

}  // namespace kalvor::test
