# Cross-compiling to WebAssembly with Debian's clang 14 for wasm32-wasi: the C library comes
# from the wasi-libc package, the C++ library from libc++-14-dev-wasm32, both found by clang
# in their Debian places without a sysroot.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(KALVOR_WASM ON)

find_program(KALVOR_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${KALVOR_WASM_CXX})
# The libraries are archives of wasm objects: only LLVM's archiver can index them (binutils' ar
# leaves them without the symbol table the linker needs). Debian's llvm-14 has it.
find_program(KALVOR_WASM_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(KALVOR_WASM_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
set(CMAKE_AR ${KALVOR_WASM_AR} CACHE FILEPATH "")
set(CMAKE_RANLIB ${KALVOR_WASM_RANLIB} CACHE FILEPATH "")
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Exceptions as the WebAssembly exception-handling instructions; the runtime they call is the
# project's own (src/web/wasm/exception_runtime.cpp).
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
# The compiler's checks link a whole program; a library is enough to know it works.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
