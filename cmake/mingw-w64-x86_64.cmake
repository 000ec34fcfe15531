# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, whose
# C++ library has std::thread and std::mutex). The C and C++ runtimes are linked statically,
# so the executables need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KALVOR_WINDOWS ON)

find_program(KALVOR_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix REQUIRED)
find_program(KALVOR_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres REQUIRED)
set(CMAKE_CXX_COMPILER ${KALVOR_MINGW_CXX})
set(CMAKE_RC_COMPILER ${KALVOR_MINGW_WINDRES})
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Unicode versions of the Windows calls, Windows 7 and later; the programs that take wide
# arguments (wmain) link with -municode.
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
