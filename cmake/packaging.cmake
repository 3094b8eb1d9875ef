# The install tree and the Debian package.
#
# `cmake --install <build> --prefix <prefix>` gives a tree that runs from its
# prefix: bin/kestrin, the desktop entry, the icons, the AppStream metainfo,
# the manual page and the documents under share/doc/kestrin. The program reads
# nothing beside itself, so the tree may move anywhere. `cpack -G DEB` in the
# same build folder packages that tree under /usr without building again.
# The files themselves live in dist/.

include(GNUInstallDirs)

set(KESTRIN_DIST ${CMAKE_SOURCE_DIR}/dist)
set(KESTRIN_APP_ID org.kestrin.Kestrin)

if(TARGET kestrin)
  install(TARGETS kestrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${KESTRIN_DIST}/${KESTRIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTRIN_DIST}/${KESTRIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${KESTRIN_DIST}/icons/kestrin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrin.png)
endforeach()
install(FILES ${KESTRIN_DIST}/icons/kestrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the change log go compressed, as Debian installs them.
# They are compressed when the build folder is configured (again whenever
# either changes), so that `cmake --install` needs nothing built but the
# program. -n keeps the name and the time out of the archive, so the bytes
# depend on the text alone.
# The Debian package's own change log names its version, its maintainer and
# the release's date, which the metainfo's release gives too.
set(KESTRIN_PACKAGE_MAINTAINER "Kestrin maintainers <maintainers@kestrin.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(KESTRIN_DEBIAN_RELEASE 1)
set(KESTRIN_DEBIAN_VERSION ${PROJECT_VERSION}-${KESTRIN_DEBIAN_RELEASE})
set(KESTRIN_RELEASE_DATE "Mon, 28 Dec 2026 00:00:00 +0000")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
configure_file(${KESTRIN_DIST}/changelog.Debian.in ${CMAKE_BINARY_DIR}/dist/changelog.Debian @ONLY)
foreach(pair "kestrin.6|${KESTRIN_DIST}/kestrin.6" "changelog|${CMAKE_SOURCE_DIR}/CHANGELOG"
             "changelog.Debian|${CMAKE_BINARY_DIR}/dist/changelog.Debian")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${CMAKE_BINARY_DIR}/dist/${name}.gz
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot compress ${source} (gzip: ${status})")
  endif()
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/kestrin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz ${CMAKE_BINARY_DIR}/dist/changelog.Debian.gz
              ${KESTRIN_DIST}/copyright ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual the README points to, at the same relative place.
file(GLOB KESTRIN_MANUAL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${KESTRIN_MANUAL} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The Debian package. Its dependencies come from the libraries the program
# links (dpkg-shlibdeps), so they follow whatever the build found.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_VENDOR "Kestrin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engine that plays World of Vorn from an installed copy")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRIN_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description under the summary line; CPack indents each line and
# turns an empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrin plays the classic DOS role-playing game World of Vorn, both its
halves, Hollin and Umbrane, from the player's own installed copy. It reads
the original archives, maps, scripts, pictures, texts and music, and plays
the game's rules, screens, cutscenes and music in a resizable window.

No game data comes with this package: the game itself must be installed
from a copy the player owns.")
# Directories the package shares with the system keep the system's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's program goes to /usr/games, as Debian's games section keeps them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_layout.cmake)
include(CPack)
