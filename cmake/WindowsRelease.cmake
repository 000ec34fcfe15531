# The Windows release: kalvor2-<version>-windows-x64.zip, made by CPack's ZIP generator, with
# kalvor2.exe, lis.exe, the notes, the README, the contributor's guide and the licence at its
# top, and in docs/ the pictures and documents the README links to, so that its links lead to
# files in the zip.
#
# Its text files have Windows' line ends (CR LF: Notepad before Windows 10 shows a file of LF
# line ends as one long line) and names that Windows opens: README.txt and LICENSE.txt. The
# notes keep their name, note.txt, which the H command asks lis for ("lis note.txt"); lis
# reads CR LF line ends as line ends. The same notes lie beside the programs in bin/, where
# the tests run them, as in the zip.
set(kalvor_windows_texts ${PROJECT_BINARY_DIR}/windows-texts)
function(kalvor_windows_text source name)
  file(READ ${source} text)  # CR LF comes as LF
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${kalvor_windows_texts}/${name}.new "${text}")
  file(COPY_FILE ${kalvor_windows_texts}/${name}.new ${kalvor_windows_texts}/${name} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
kalvor_windows_text(${PROJECT_SOURCE_DIR}/note.txt note.txt)
kalvor_windows_text(${PROJECT_SOURCE_DIR}/README.md README.txt)
kalvor_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
kalvor_windows_text(${PROJECT_SOURCE_DIR}/CONTRIBUTING.md CONTRIBUTING.md)
foreach(document physics real-terminals windows)
  kalvor_windows_text(${PROJECT_SOURCE_DIR}/docs/${document}.md docs/${document}.md)
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
file(COPY_FILE ${kalvor_windows_texts}/note.txt ${PROJECT_BINARY_DIR}/bin/note.txt ONLY_IF_DIFFERENT)

install(TARGETS kalvor2 lis RUNTIME DESTINATION .)
install(FILES ${kalvor_windows_texts}/note.txt ${kalvor_windows_texts}/README.txt ${kalvor_windows_texts}/LICENSE.txt
              ${kalvor_windows_texts}/CONTRIBUTING.md
        DESTINATION .)
install(FILES ${kalvor_windows_texts}/docs/physics.md ${kalvor_windows_texts}/docs/real-terminals.md
              ${kalvor_windows_texts}/docs/windows.md
              ${PROJECT_SOURCE_DIR}/docs/panel.svg ${PROJECT_SOURCE_DIR}/docs/panel-xterm.png
        DESTINATION docs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kalvor2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(KALVOR_WINDOWS_ZIP kalvor2-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${KALVOR_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Two zips of one tree are the same bytes: every file dated SOURCE_DATE_EPOCH, or the time of
# the tree's last commit, as the Debian package is (cmake/package_config.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_KALVOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
