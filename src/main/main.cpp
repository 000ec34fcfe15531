// kalvor2: the entry point. Takes over the terminal and runs the panel, or runs `kalvor2 calc`,
// which prints results and never touches the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/calc_command.hpp"
#include "panel/main_loop.hpp"
#include "posix/posix_file_system.hpp"
#include "terminal/terminal_platform.hpp"

namespace {

constexpr const char* kUsage = "usage: kalvor2 [-h | --help | -V | --version]";

enum class Action { kRun, kCalc, kHelp, kVersion, kRefuse };

struct CommandLine {
  Action What = Action::kRun;
  std::string Complaint;  // for kRefuse: what is wrong, without the program's name
};

// The whole command line: no argument runs the panel; "calc" first hands the rest to the calc
// command; -h/--help or -V/--version, alone, answers without touching the terminal; "--" ends
// the options; anything else is refused.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine parsed;
  if (argc > 1 && std::string_view(argv[1]) == "calc") return {Action::kCalc, {}};
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    Action action = Action::kRefuse;
    if (!optionsEnded && (argument == "-h" || argument == "--help")) action = Action::kHelp;
    if (!optionsEnded && (argument == "-V" || argument == "--version")) action = Action::kVersion;
    if (action == Action::kRefuse || parsed.What != Action::kRun) {
      const bool option = !optionsEnded && argument.size() > 1 && argument.front() == '-' && action == Action::kRefuse;
      return {Action::kRefuse, (option ? "unknown option '" : "unexpected argument '") + std::string(argument) + "'"};
    }
    parsed.What = action;
  }
  return parsed;
}

// Standard output must have taken everything: an answer that could not be written is a
// failure, said on standard error.
int Answered() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "kalvor2: write error: %s\n", std::strerror(error != 0 ? error : EIO));
  return 1;
}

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
      "Options: -h, --help this help; -V, --version the version.\n"
      "Files: PARAM.DAT in the current directory keeps the values that M saves;\n"
      "H runs \"lis note.txt\" through $COMSPEC -c (default /bin/sh), with the directory\n"
      "of kalvor2 last on PATH so that the lis installed beside it is found.\n"
      "kalvor2 calc prints the same results for scripts: one design, or a sweep with\n"
      "--sweep NAME=FROM:TO:STEP, as a table, CSV or JSON; see kalvor2 calc --help.\n"
      "Exit status: 0 after Esc, 1 not a terminal (or this answer not written),\n"
      "2 bad arguments, 255 failure.\n"
      "See kalvor2(1) for the whole manual.\n",
      kUsage);
  return Answered();
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  switch (commandLine.What) {
    case Action::kCalc: {
      kalvor::PosixFileSystem files;
      return kalvor::calc::RunCalcCommand(argc - 2, argv + 2, files);
    }
    case Action::kHelp:
      return PrintHelp();
    case Action::kVersion:
      std::printf("kalvor2 %s\n", KALVOR_VERSION);
      return Answered();
    case Action::kRefuse:
      std::fprintf(stderr, "kalvor2: %s\nTry 'kalvor2 --help'.\n", commandLine.Complaint.c_str());
      return 2;
    case Action::kRun:
      break;
  }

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
