# Cross-compiling to WebAssembly with Debian's clang 14 for wasm32-wasi: the C library comes
# from the wasi-libc package, the C++ library from libc++-14-dev-wasm32, both found by clang
# in their Debian places without a sysroot.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(KALVOR_WASM ON)

find_program(KALVOR_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${KALVOR_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Exceptions as the WebAssembly exception-handling instructions; the runtime they call is the
# project's own (src/platform/web/exception_runtime.cpp).
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
# The compiler's checks link a whole program; a library is enough to know it works.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
