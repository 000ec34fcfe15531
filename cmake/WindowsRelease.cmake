# The Windows release: kalvor2-<version>-windows-x64.zip, made by CPack's ZIP generator, with
# kalvor2.exe, lis.exe, the notes, the README and the licence at its top.
install(TARGETS kalvor2 lis RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/note.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.md)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kalvor2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(KALVOR_WINDOWS_ZIP kalvor2-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${KALVOR_WINDOWS_ZIP})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
