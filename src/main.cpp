// kalvor2: the entry point. Takes over the terminal and runs the panel, or runs `kalvor2 calc`,
// which prints results and never touches the terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "calc/calc_command.hpp"
#include "panel/main_loop.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/terminal/terminal_platform.hpp"

namespace {

// Printed both as the first line of the help, on standard output, and alone on standard error when
// the arguments are refused.
constexpr const char* kUsage = "usage: kalvor2 [--help | --version]";

int PrintHelp() {
  std::printf(
      "%s\n"
      "       kalvor2 calc [OPTIONS]\n\n"
      "KALVOR-2: calculator for single-layer air-core coils, full screen in the terminal.\n"
      "It shows the inductance, the tuning range with its reactances, the turn spacing,\n"
      "the wire length and a square loop antenna of the same cross-section.\n\n"
      "Keys: Up/Down select a value; + and - small step; PgDn larger, PgUp smaller;\n"
      "Left/Right half step (turns, diameter); F fixed spacing; N accuracy line;\n"
      "Q, D recompute; M save; H notes; Esc quit.\n\n"
      "Files: PARAM.DAT in the current directory keeps the values that M saves;\n"
      "H runs \"lis note.txt\" through $COMSPEC -c (default /bin/sh).\n"
      "kalvor2 calc prints the same results for scripts: one design, or a sweep with\n"
      "--sweep NAME=FROM:TO:STEP, as a table, CSV or JSON; see kalvor2 calc --help.\n"
      "Exit status: 0 after Esc, 1 not a terminal, 2 bad arguments, 255 failure.\n"
      "See kalvor2(1) for the whole manual.\n",
      kUsage);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the options, so that `kalvor2 calc --help` reaches the calc command's own help.
  // The command gets only what follows "calc": with nothing after it, argc is 2 and the count
  // passed is 0.
  if (argc > 1 && std::strcmp(argv[1], "calc") == 0) {
    kalvor::PosixFileSystem files;
    return kalvor::calc::RunCalcCommand(argc - 2, argv + 2, files);
  }
  if (argc > 1) {
    // An option counts only when it stands alone: `kalvor2 --help x` has argc 3, matches neither
    // test and ends in the usage line with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return PrintHelp();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("kalvor2 %s\n", KALVOR_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }

  std::string error;
  // A null result means that the panel cannot start; the reason is then in `error`, and there is
  // no platform to restore.
  auto platform = kalvor::TerminalPlatform::Open(error);
  if (!platform) {
    std::fprintf(stderr, "kalvor2: %s\n", error.c_str());
    return 1;
  }
  kalvor::Program program(*platform);
  const int status = program.Run();
  // The terminal is given back before the failure report is printed, so that the message does not
  // land on the panel's screen.
  platform->Restore();
  if (program.FailureReport()) std::fprintf(stderr, "%s\n", program.FailureReport()->c_str());
  return status;
}
