// What the program asks of Windows besides the console: its own executable's seal, and a
// command line run through the command interpreter, %COMSPEC% /c, as the notes command needs.
#pragma once

#include <string>
#include <string_view>

#include "base/platform.hpp"

namespace kalvor::windows {

// Whether the running executable, as GetModuleFileNameW names it, carries an intact seal.
ExecutableCheck CheckRunningExecutable();

// The command interpreter: COMSPEC, or the system's cmd.exe by its full path when COMSPEC is
// unset or empty.
std::wstring Interpreter(std::wstring_view comspec);

// The interpreter's command line: "interpreter" /c `commandLine`.
std::wstring InterpreterCommandLine(std::wstring_view interpreter, std::string_view commandLine);

// `environment` (a block of NAME=VALUE strings, each ended by a 0, the block by another) with
// `directory` added at the end of PATH, or PATH made of it when there is none.
std::wstring WithDirectoryOnPath(std::wstring_view environment, std::wstring_view directory);

// The interpreter's environment: `environment` with `directory` last on PATH, and
// NoDefaultCurrentDirectoryInExePath set, so that cmd.exe looks for "lis" on PATH only and not
// first in the current directory, where any file of that name would be run in its place.
std::wstring InterpreterEnvironment(std::wstring_view environment, std::wstring_view directory);

// Runs the command line through the interpreter with the executable's directory last on PATH,
// in the same console, and waits for it to end.
CommandOutcome RunThroughInterpreter(std::string_view commandLine);

}  // namespace kalvor::windows
