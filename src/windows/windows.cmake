# The Windows console build, included by src/CMakeLists.txt for the `windows` preset: the same
# base, pc_console, core, panel, calc and lis as everywhere, the console platform of windows/,
# and kalvor2.exe sealed after linking.

# calc writes through system_calls' whole writes (system_calls/io.hpp); on Windows they are
# made of the C runtime's descriptor calls, in windows/, so only the headers of system_calls/
# are seen here.
set(system_calls_root ${PROJECT_BINARY_DIR}/include/kalvor_system_calls)
file(MAKE_DIRECTORY ${system_calls_root})
file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/system_calls ${system_calls_root}/system_calls SYMBOLIC)
kalvor_library(kalvor_windows DIRS windows DEPS kalvor_base kalvor_front_door)
target_include_directories(kalvor_windows PRIVATE ${system_calls_root})
add_library(kalvor_system_calls INTERFACE)
target_include_directories(kalvor_system_calls INTERFACE ${system_calls_root})
target_link_libraries(kalvor_system_calls INTERFACE kalvor_windows)
kalvor_library(kalvor_calc DIRS calc DEPS kalvor_core kalvor_system_calls kalvor_front_door)

add_executable(kalvor2 main/windows_main.cpp)
target_link_libraries(kalvor2 PRIVATE kalvor_front_door kalvor_calc kalvor_panel kalvor_windows)
# No symbol table in the release: the zip carries the program, not its debugging aids.
target_link_options(kalvor2 PRIVATE -municode $<$<CONFIG:Release,MinSizeRel>:-s>)

# The sealer runs on the build machine: built there from the same sources, with its compiler.
find_program(KALVOR_HOST_CXX NAMES c++ g++ REQUIRED)
set(host_seal ${PROJECT_BINARY_DIR}/host/kalvor2-seal)
set(seal_sources ${CMAKE_CURRENT_SOURCE_DIR}/base/seal.cpp ${CMAKE_CURRENT_SOURCE_DIR}/posix_platform/seal.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/system_calls/io.cpp
                 ${PROJECT_SOURCE_DIR}/tools/seal/seal_main.cpp)
add_custom_command(OUTPUT ${host_seal}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
  COMMAND ${KALVOR_HOST_CXX} -std=c++20 -O2 -I${CMAKE_CURRENT_SOURCE_DIR} ${seal_sources} -o ${host_seal}
  DEPENDS ${seal_sources}
  COMMENT "Building the sealer for the build machine")
add_custom_target(kalvor2_host_seal DEPENDS ${host_seal})
add_dependencies(kalvor2 kalvor2_host_seal)
add_custom_command(TARGET kalvor2 POST_BUILD
  COMMAND ${host_seal} $<TARGET_FILE:kalvor2>
  COMMENT "Sealing kalvor2.exe")
set_target_properties(kalvor2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# lis.exe, the notes viewer that H starts: lis's own page and keys over the console, with the
# front door of lis everywhere.
add_executable(lis ${PROJECT_SOURCE_DIR}/tools/lis/windows/lis_windows.cpp)
target_link_libraries(lis PRIVATE kalvor_lis kalvor_front_door kalvor_windows)
target_link_options(lis PRIVATE -municode $<$<CONFIG:Release,MinSizeRel>:-s>)
set_target_properties(lis PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# The notes beside the programs, as the release zip has them, are written by
# cmake/WindowsRelease.cmake.
