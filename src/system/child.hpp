// Starting another program in the foreground and waiting for it, as system() does.
#pragma once

namespace kalvor::sys {

// Starts `file` (looked up in the program's own PATH when it has no slash) with `argv` and
// `environment` (the program's own when it is null), and waits for it to end. While it runs,
// Ctrl+C and Ctrl+\ are the child's: the caller ignores SIGINT and SIGQUIT, the child gets
// their default actions, and those of SIGPIPE and SIGXFSZ, whatever the caller does with them.
// Gives 0 when the child ran (whatever its exit status), or the error that kept it from
// starting.
int RunChildInForeground(const char* file, char* const argv[], char* const environment[] = nullptr);

}  // namespace kalvor::sys
