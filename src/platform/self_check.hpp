// The integrity self-check of the running executable.
#pragma once

namespace kalvor {

// True when the program's own executable file (/proc/self/exe) carries an intact seal.
bool RunningExecutableIsSealed();

}  // namespace kalvor
