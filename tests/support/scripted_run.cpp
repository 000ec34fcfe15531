#include "support/scripted_run.hpp"

namespace kalvor::test {

std::optional<int> ScriptedRun::Run() { return App.Run(); }

}  // namespace kalvor::test
