// kalvor2: the entry point. Takes over the terminal and runs the panel, or runs `kalvor2 calc`,
// which prints results and never touches the terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "calc/calc_command.hpp"
#include "front_door/command_line.hpp"
#include "panel/main_loop.hpp"
#include "posix_platform/posix_file_system.hpp"
#include "system_calls/locale.hpp"
#include "system_calls/signals.hpp"
#include "system_calls/stack_limit.hpp"
#include "terminal/terminal_platform.hpp"
#include "terminal/terminal_signals.hpp"

namespace {

// The stack each use of the program takes beyond main, with a margin: about 108 KiB were
// measured for the panel (nearly all of it the terminfo reader of ncurses, whose buffers live
// on the stack), about 17 KiB for calc, in the debug and the release build alike.
constexpr std::size_t kPanelStack = 128 * 1024;
constexpr std::size_t kCalcStack = 32 * 1024;

// True when the stack limit leaves `what` room for `beyond` bytes past main; otherwise says
// which limit it needs, so that the program does not die of a stack overflow unexplained.
bool StackIsEnough(std::size_t beyond, const char* what) {
  const std::optional<std::size_t> needed = kalvor::sys::StackLimitNeeded(beyond);
  if (!needed) return true;
  std::fprintf(stderr, "kalvor2: the stack limit (ulimit -s) is %zu KiB; %s needs %zu KiB\n",
               kalvor::sys::StackLimit().value_or(0) / 1024, what, *needed / 1024);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG and is reported like any failed write,
  // by the panel's save, calc and the answers below alike, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  namespace front_door = kalvor::front_door;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const front_door::Verdict verdict =
      front_door::ReadKalvorCommandLine(arguments, front_door::System::kPosix, kalvor::sys::LocaleIsUtf8());
  switch (verdict.What) {
    case front_door::Verdict::Kind::kCalc: {
      // calc counts on the signals that end a program by their default actions.
      kalvor::sys::LetThrough(kalvor::sys::kEndingSignals);
      if (!StackIsEnough(kCalcStack, "calc")) return 1;
      kalvor::PosixFileSystem files;
      return kalvor::calc::RunCalcCommand(argc - 2, argv + 2, files);
    }
    case front_door::Verdict::Kind::kAnswer:
    case front_door::Verdict::Kind::kRefuse: {
      kalvor::calc::DescriptorOutput out(STDOUT_FILENO);
      kalvor::calc::DescriptorOutput err(STDERR_FILENO);
      return front_door::Answer(verdict, "kalvor2", "write error", out, err);
    }
    case front_door::Verdict::Kind::kRun:
      break;
  }

  kalvor::terminal_signals::LetHandledSignalsThrough();
  // Before the terminal is touched.
  if (!StackIsEnough(kPanelStack, "the panel")) return 1;
  std::string error;
  auto platform = kalvor::TerminalPlatform::Open(error);
  if (!platform) {
    std::fprintf(stderr, "kalvor2: %s\n", error.c_str());
    return 1;
  }
  kalvor::Program program(*platform);
  // A terminal blocks for its keys, so the run ends only where the program ends.
  const int status = program.Run().value_or(255);
  platform->Restore();
  if (program.FailureReport()) std::fprintf(stderr, "%s\n", program.FailureReport()->c_str());
  return status;
}
