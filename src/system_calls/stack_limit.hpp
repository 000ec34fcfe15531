// Whether the stack the system lets a program grow is enough for it: a program that runs out
// of stack dies by SIGSEGV before it can say a word, so each program asks at start, before it
// touches anything.
#pragma once

#include <cstddef>
#include <optional>

namespace kalvor::sys {

// Nothing when the stack limit in force (RLIMIT_STACK) leaves room for `beyond` bytes of stack
// past the frame of the caller (main), counting what the program's arguments, its environment
// and the frames above the caller already take, or when there is no limit. Otherwise the limit
// to ask for, in bytes: it also covers the random gap that Linux leaves under the arguments
// (up to 8 KiB, different on every run), so it is enough on every run with the same arguments
// and environment.
std::optional<std::size_t> StackLimitNeeded(std::size_t beyond);

// The stack limit in force, in bytes; nothing when there is none.
std::optional<std::size_t> StackLimit();

}  // namespace kalvor::sys
