// Runs a command line through the command interpreter, the way system() would but without
// a shell of its own in between: the program named by COMSPEC (or /bin/sh) started directly
// with "-c" and the command line, in the current directory, with the program's environment
// but for PATH, which ends with the directory of the running program so that the viewer
// installed beside it is found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/platform.hpp"

namespace kalvor {

// The interpreter: COMSPEC when it is set and not empty, /bin/sh otherwise.
std::string CommandInterpreter();

// The directory of the running executable, as the kernel knows it (/proc/self/exe), or
// empty when it cannot be told.
std::string OwnDirectory();

// `environment` (NAME=VALUE entries, null-terminated) with `directory` appended at the end of
// PATH: programs earlier on PATH, a user's own among them, still win. Without PATH the
// system's default search path comes first. A directory that is empty, relative or holds a
// ':' (which would split it) leaves the environment as it is.
std::vector<std::string> WithDirectoryOnPath(const char* const* environment, const std::string& directory);

// Starts the interpreter and waits for it to end. While it runs, Ctrl+C and Ctrl+\ are the
// command's: the program ignores SIGINT and SIGQUIT, the interpreter gets them as usual.
// Only a failure to start it is an outcome; its exit status is its own business.
CommandOutcome RunThroughInterpreter(std::string_view commandLine);

}  // namespace kalvor
