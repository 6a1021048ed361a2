# Icons, desktop entry, AppStream data, install rules and the Debian package.
# The icon is drawn once, as SVG; the sizes the desktop asks for are rendered from it
# at build time (rsvg-convert), and the app carries the same pictures as resources.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(QUORIX_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/quorix-miner.svg)
set(QUORIX_ICON_SIZES 16 24 32 48 64 128 256 512)
set(QUORIX_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(QUORIX_ICON_PNGS)
foreach(size IN LISTS QUORIX_ICON_SIZES)
  set(png ${QUORIX_ICON_DIR}/quorix-miner-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORIX_ICON_DIR}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${QUORIX_ICON_SVG}
    DEPENDS ${QUORIX_ICON_SVG} VERBATIM)
  list(APPEND QUORIX_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME quorix-miner.png COMPONENT miner)
endforeach()

# The window and tray icon: every size, under :/icons/.
function(quorix_add_icon_resources target)
  qt_add_resources(${target} app_icons PREFIX /icons BASE ${QUORIX_ICON_DIR} FILES ${QUORIX_ICON_PNGS})
endfunction()

include(GNUInstallDirs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/linux/org.quorix.Miner.metainfo.xml
  ${CMAKE_BINARY_DIR}/org.quorix.Miner.metainfo.xml @ONLY)
install(TARGETS quorix-miner RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT miner)
install(FILES ${QUORIX_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps COMPONENT miner)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/linux/org.quorix.Miner.desktop
  DESTINATION share/applications COMPONENT miner)
install(FILES ${CMAKE_BINARY_DIR}/org.quorix.Miner.metainfo.xml DESTINATION share/metainfo COMPONENT miner)
# Debian's own documents: the copyright, the changelog and the manual page, compressed
# as policy asks (no name or time in the gzip header, so each build is the same).
set(QUORIX_GZIPPED)
foreach(document changelog quorix-miner.1 quorix-mine.1)
  set(gz ${CMAKE_BINARY_DIR}/${document}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/linux/${document} > ${gz}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/linux/${document})
  list(APPEND QUORIX_GZIPPED ${gz})
endforeach()
add_custom_target(quorix_documents DEPENDS ${QUORIX_GZIPPED})
add_dependencies(quorix-miner quorix_documents)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/linux/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION share/doc/quorix-miner COMPONENT miner)
install(FILES ${CMAKE_BINARY_DIR}/quorix-miner.1.gz ${CMAKE_BINARY_DIR}/quorix-mine.1.gz
  DESTINATION share/man/man1 COMPONENT miner)
install(TARGETS quorix-mine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT miner)
install(TARGETS quorix-devnode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT devnode EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME quorix-miner)
set(CPACK_PACKAGE_VENDOR "The Quorix developers")
set(CPACK_PACKAGE_CONTACT "The Quorix developers <developers@quorix.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mines support tickets for the Quorix network")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorix.org/")
set(CPACK_COMPONENTS_ALL miner)
set(CPACK_STRIP_FILES ON)

# Debian: the dependencies are read off the binary (dpkg-shlibdeps), plus what it loads
# at run time: the SQLite driver of the job store, the display plugins, and a keyring
# for identities and the node password.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_MINER_PACKAGE_NAME quorix-miner)
set(CPACK_DEBIAN_MINER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MINER_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorix Miner scans nonces on one worker per configured core for a
support ticket that meets the job's difficulty, and broadcasts it to the
user's node over JSON-RPC. Jobs and their outcomes are kept, so a stopped job
can be continued and a found ticket broadcast again. It also keeps the user's
secp256k1 identities behind an optional password.")

# Windows (on a Windows build host, not here): the same rules make an installer with
# NSIS (-G NSIS) or WiX (-G WIX); run windeployqt on the installed quorix-miner.exe
# first, so Qt's libraries and plugins go with it:
#   cmake --install build --prefix stage
#   windeployqt stage/bin/quorix-miner.exe
#   cpack --config build/CPackConfig.cmake -G NSIS
if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_DISPLAY_NAME "Quorix Miner")
  set(CPACK_PACKAGE_EXECUTABLES quorix-miner "Quorix Miner")
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
