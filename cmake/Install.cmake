# Installing and packaging: kalvor2 and lis under bin, their manual pages, the notes where lis
# finds them, the documentation with the licence and the changelog as Debian lays them out;
# and a Debian package of all that through CPack.
include(GNUInstallDirs)

# Debian wants the manual pages, the changelog and any longer documentation compressed with
# gzip -9n (-n keeps the package reproducible). Each file is compressed into docs/ of the
# build tree; kalvor_compressed_<name> names the result.
find_program(KALVOR_GZIP gzip REQUIRED)
set(kalvor_compressed "")
function(kalvor_compress source name)
  set(output ${PROJECT_BINARY_DIR}/docs/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/docs/${name}
    COMMAND ${KALVOR_GZIP} -9nf ${PROJECT_BINARY_DIR}/docs/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  set(kalvor_compressed_${name} ${output} PARENT_SCOPE)
  set(kalvor_compressed ${kalvor_compressed} ${output} PARENT_SCOPE)
endfunction()
kalvor_compress(${PROJECT_SOURCE_DIR}/docs/kalvor2.1 kalvor2.1)
kalvor_compress(${PROJECT_SOURCE_DIR}/docs/lis.1 lis.1)
kalvor_compress(${PROJECT_SOURCE_DIR}/docs/changelog changelog)
kalvor_compress(${PROJECT_SOURCE_DIR}/README.md README.md)
add_custom_target(kalvor2-man ALL DEPENDS ${kalvor_compressed})

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kalvor_license)
string(FIND "${kalvor_license}" "Permission is hereby granted" kalvor_grant)
string(SUBSTRING "${kalvor_license}" ${kalvor_grant} -1 kalvor_license)
string(STRIP "${kalvor_license}" kalvor_license)
string(REPLACE "\n\n" "\n.\n" kalvor_license "${kalvor_license}")
string(REPLACE "\n" "\n " kalvor_license "${kalvor_license}")
file(WRITE ${PROJECT_BINARY_DIR}/docs/copyright.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kalvor2
Upstream-Contact: KALVOR-2 maintainers <kalvor2@example.org>

Files: *
Copyright: 2026 the KALVOR-2 authors
License: Expat
 ${kalvor_license}
")
file(COPY_FILE ${PROJECT_BINARY_DIR}/docs/copyright.new ${PROJECT_BINARY_DIR}/docs/copyright ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Modes that do not depend on the umask of whoever installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS kalvor2 lis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# kalvor_installed_dir(<variable> <dir>): where an install rule run at install time finds
# <dir> (absolute, or relative to the prefix), under DESTDIR as the package build sets it.
function(kalvor_installed_dir variable dir)
  if(IS_ABSOLUTE "${dir}")
    set(${variable} "\$ENV{DESTDIR}${dir}" PARENT_SCOPE)
  else()
    set(${variable} "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Stripping (cmake --install --strip, CPack) rewrites the executables and drops the seal that
# kalvor2's self-check wants, so the installed copy is sealed again after it; a stripped
# install also loses the compilers' .comment notes, as Debian's own stripping does, before
# the seal. This rule must stay after install(TARGETS): install rules run in the order they
# are written.
kalvor_installed_dir(kalvor_installed_bindir "${CMAKE_INSTALL_BINDIR}")
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"${CMAKE_OBJCOPY}\")
    foreach(program kalvor2 lis)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"${kalvor_installed_bindir}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
  message(STATUS \"Sealing: ${kalvor_installed_bindir}/kalvor2\")
  execute_process(COMMAND \"$<TARGET_FILE:kalvor2-seal>\" \"${kalvor_installed_bindir}/kalvor2\"
                  COMMAND_ERROR_IS_FATAL ANY)
")

install(FILES ${kalvor_compressed_kalvor2.1} ${kalvor_compressed_lis.1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The notes that the H command shows: lis looks for them in the data directory first, since
# Debian lets administrators leave the documentation directory out and a program must not
# need it to work. The documentation directory has them too, for reading, as a link to the
# data file (as Debian asks of a file that is both data and documentation), so lis finds
# them there as well.
install(FILES ${PROJECT_SOURCE_DIR}/note.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/kalvor2)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_FULL_DOCDIR}"
           OUTPUT_VARIABLE kalvor_data_from_doc)
kalvor_installed_dir(kalvor_installed_docdir "${CMAKE_INSTALL_DOCDIR}")
install(CODE "
  file(MAKE_DIRECTORY \"${kalvor_installed_docdir}\")
  file(CREATE_LINK \"${kalvor_data_from_doc}/kalvor2/note.txt\" \"${kalvor_installed_docdir}/note.txt\" SYMBOLIC)
")
install(FILES ${kalvor_compressed_README.md} ${kalvor_compressed_changelog} ${PROJECT_BINARY_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What the README links, where its links point: its pictures and the documents for
# contributors, the real terminals, Windows and the physics. They stay uncompressed, so that
# the links lead to them by their own names.
install(FILES ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/panel.svg ${PROJECT_SOURCE_DIR}/docs/panel-xterm.png
              ${PROJECT_SOURCE_DIR}/docs/real-terminals.md ${PROJECT_SOURCE_DIR}/docs/windows.md
              ${PROJECT_SOURCE_DIR}/docs/physics.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The shells' completion of both programs' command lines, where bash-completion loads it.
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/kalvor2 ${PROJECT_SOURCE_DIR}/tools/completion/lis
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The notes in the data directory are read by lis, not documentation misplaced.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kalvor2)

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
# The package's dependencies come from the libraries the executables really link. CPack
# refuses to make the package where dpkg-shlibdeps or file is missing (cmake/package_config.cmake);
# building and installing need neither.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(KALVOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KALVOR_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found: the Debian package needs scripts/deps.sh package first")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# A reproducible package: every file of it dated SOURCE_DATE_EPOCH (cmake/package_date.cmake,
# run from cmake/package_config.cmake, finds one when the environment has none), owned by root,
# with modes that the packager's umask does not change (cmake/package_modes.cmake).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_KALVOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
