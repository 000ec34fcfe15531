# Makes the release zip with CPack and checks it: exactly its files (the programs, the notes,
# the README, the guide and the licence at its top; the README's pictures and documents in
# docs/), the text files those of the sources with Windows' CR LF line ends, the pictures the
# sources' own bytes, and the program in it the sealed program of the build, which then runs
# under wine.
#   cmake -DBUILD=<build tree> -DSOURCE=<source tree> -DZIP=<zip name> -DWINE_RUN=<wine_run.sh> -DPREFIX=<wine prefix>
#         -P release_zip.cmake
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${BUILD}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
set(zip ${BUILD}/package/${ZIP})
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}:\n${out}")
endif()
file(SIZE ${zip} size)
message(STATUS "${ZIP}: ${size} bytes")

set(unpacked ${BUILD}/package/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
file(GLOB_RECURSE entries RELATIVE ${unpacked} ${unpacked}/*)
list(SORT entries)
set(wanted CONTRIBUTING.md LICENSE.txt README.txt docs/panel-xterm.png docs/panel.svg docs/physics.md
           docs/real-terminals.md docs/windows.md kalvor2.exe lis.exe note.txt)
if(NOT entries STREQUAL wanted)
  message(FATAL_ERROR "the zip holds ${entries}, not ${wanted}")
endif()
foreach(text_and_source IN ITEMS "LICENSE.txt:LICENSE" "README.txt:README.md" "note.txt:note.txt"
                                 "CONTRIBUTING.md:CONTRIBUTING.md" "docs/physics.md:docs/physics.md"
                                 "docs/real-terminals.md:docs/real-terminals.md" "docs/windows.md:docs/windows.md")
  string(REPLACE ":" ";" text_and_source "${text_and_source}")
  list(GET text_and_source 0 text)
  list(GET text_and_source 1 source)
  # file(READ) gives CR LF as LF, so the files are compared by their bytes' hashes.
  file(READ ${SOURCE}/${source} original)
  string(REPLACE "\n" "\r\n" original "${original}")
  file(WRITE ${BUILD}/package/expected.txt "${original}")
  file(SHA256 ${BUILD}/package/expected.txt expected)
  file(SHA256 ${unpacked}/${text} packed)
  if(NOT packed STREQUAL expected)
    message(FATAL_ERROR "the zip's ${text} is not ${source} with CR LF line ends")
  endif()
endforeach()
foreach(picture docs/panel.svg docs/panel-xterm.png)
  file(SHA256 ${SOURCE}/${picture} expected)
  file(SHA256 ${unpacked}/${picture} packed)
  if(NOT packed STREQUAL expected)
    message(FATAL_ERROR "the zip's ${picture} is not the source's")
  endif()
endforeach()
file(SHA256 ${unpacked}/kalvor2.exe packed)
file(SHA256 ${BUILD}/bin/kalvor2.exe built)
if(NOT packed STREQUAL built)
  message(FATAL_ERROR "the zip's kalvor2.exe is not the sealed program of the build")
endif()
execute_process(COMMAND ${WINE_RUN} ${PREFIX} ${unpacked}/kalvor2.exe --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
# The version as on Linux: the name and number, then the copyright and the licence.
if(NOT status EQUAL 0 OR NOT version MATCHES "^kalvor2 [0-9.]+\nCopyright \\(c\\) [0-9]+ the KALVOR-2 authors\nLicense: MIT")
  message(FATAL_ERROR "the zip's kalvor2.exe --version said '${version}' (status ${status})")
endif()
execute_process(COMMAND ${WINE_RUN} ${PREFIX} ${unpacked}/lis.exe --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^lis [0-9.]+\nCopyright \\(c\\) [0-9]+ the KALVOR-2 authors\nLicense: MIT")
  message(FATAL_ERROR "the zip's lis.exe --version said '${version}' (status ${status})")
endif()
