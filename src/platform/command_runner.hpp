// Runs a command line through the command interpreter, the way system() would but without
// a shell of its own in between: the program named by COMSPEC (or /bin/sh) started directly
// with "-c" and the command line, in the current directory, with the program's environment.
#pragma once

#include <string>
#include <string_view>

#include "base/platform.hpp"

namespace kalvor {

// The interpreter: COMSPEC when it is set and not empty, /bin/sh otherwise.
std::string CommandInterpreter();

// Starts the interpreter and waits for it to end. While it runs, Ctrl+C and Ctrl+\ are the
// command's: the program ignores SIGINT and SIGQUIT, the interpreter gets them as usual.
// Only a failure to start it is an outcome; its exit status is its own business.
CommandOutcome RunThroughInterpreter(std::string_view commandLine);

}  // namespace kalvor
