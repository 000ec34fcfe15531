#include "platform/command_runner.hpp"

#include <cerrno>
#include <cstdlib>

#include "system/child.hpp"

namespace kalvor {
namespace {

constexpr const char* kDefaultInterpreter = "/bin/sh";

}  // namespace

std::string CommandInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  return comspec && *comspec ? comspec : kDefaultInterpreter;
}

CommandOutcome RunThroughInterpreter(std::string_view commandLine) {
  std::string interpreter = CommandInterpreter();
  std::string dashC = "-c";
  std::string line(commandLine);
  char* argv[] = {interpreter.data(), dashC.data(), line.data(), nullptr};
  // Started directly, the interpreter is looked up in PATH when it is a bare name, as the
  // interpreter itself would; one that cannot be executed is reported by the exec's own error.
  const int error = sys::RunChildInForeground(interpreter.c_str(), argv);
  if (error == 0) return CommandOutcome::kRan;
  return error == ENOMEM || error == EAGAIN ? CommandOutcome::kNoMemory : CommandOutcome::kCannotStart;
}

}  // namespace kalvor
