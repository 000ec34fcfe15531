# Installing and packaging: kalvor2 and lis under bin, the manual page, the notes where lis
# finds them, the documentation; and a Debian package of all that through CPack.
include(GNUInstallDirs)

# The manual page goes in compressed, as Debian wants it; gzip -n keeps the package
# reproducible.
find_program(KALVOR_GZIP gzip)
set(kalvor_man_source ${PROJECT_SOURCE_DIR}/docs/kalvor2.1)
if(KALVOR_GZIP)
  set(kalvor_man_page ${PROJECT_BINARY_DIR}/docs/kalvor2.1.gz)
  add_custom_command(OUTPUT ${kalvor_man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND ${CMAKE_COMMAND} -E copy ${kalvor_man_source} ${PROJECT_BINARY_DIR}/docs/kalvor2.1
    COMMAND ${KALVOR_GZIP} -9nf ${PROJECT_BINARY_DIR}/docs/kalvor2.1
    DEPENDS ${kalvor_man_source}
    COMMENT "Compressing the manual page")
else()
  set(kalvor_man_page ${kalvor_man_source})
endif()
add_custom_target(kalvor2-man ALL DEPENDS ${kalvor_man_page})

install(TARGETS kalvor2 lis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Stripping (cmake --install --strip, CPack) rewrites the executable and drops the seal that
# its self-check wants, so the installed copy is sealed again after it. This rule must stay
# after install(TARGETS kalvor2): install rules run in the order they are written.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(kalvor_installed_binary "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}/kalvor2")
else()
  set(kalvor_installed_binary "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kalvor2")
endif()
install(CODE "
  message(STATUS \"Sealing: ${kalvor_installed_binary}\")
  execute_process(COMMAND \"$<TARGET_FILE:kalvor2-seal>\" \"${kalvor_installed_binary}\"
                  COMMAND_ERROR_IS_FATAL ANY)
")

install(FILES ${kalvor_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The notes that the H command shows: lis looks for them in the data directory first, since
# Debian lets administrators leave the documentation directory out and a program must not
# need it to work; the documentation directory holds them for reading as well.
install(FILES ${PROJECT_SOURCE_DIR}/note.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/kalvor2)
install(FILES ${PROJECT_SOURCE_DIR}/note.txt ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvor2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KALVOR-2")
set(CPACK_PACKAGE_CONTACT "KALVOR-2 maintainers <kalvor2@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal calculator for single-layer air-core coils")
set(CPACK_PACKAGE_DESCRIPTION
    "KALVOR-2 designs single-layer cylindrical coils wound on a round former,
as used in the tuned circuits of radio work. Six design values are stepped
with single keys; after every key the panel shows the inductance, the tuning
range with its reactances, the turn spacing, the length of wire and a square
loop antenna of the same cross-section. The screen text is Italian; practical
notes on the formulas and on winding coils come with it and open with a key.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies come from the libraries the executables really link.
find_program(KALVOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KALVOR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (Debian package dpkg-dev): the .deb will name no dependencies")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
