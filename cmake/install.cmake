# Installing Quillet like any desktop program (cmake --install, any prefix,
# DESTDIR honoured) and packaging it for Debian (cpack -G DEB).
#
#   bin/quillet
#   lib/quillet/decoders.so                      the picture decoders, opened with the first picture
#   share/applications/<id>.desktop              menu entry
#   share/icons/hicolor/<size>/apps/<id>.png|svg icons, 16 to 256 and scalable
#   share/metainfo/<id>.metainfo.xml             AppStream metadata
#   share/doc/quillet/copyright                  licences (MIT, CC0-1.0)

# Only the Qt front end is a program to install.
if(NOT QUILLET_DESKTOP)
  return()
endif()

include(GNUInstallDirs)

# The application id: desktop entry, metainfo and icon name (src/desktop
# sets the same as the window's desktop file name).
set(QUILLET_APP_ID org.quillet.Quillet)
set(QUILLET_DATA_DIR ${CMAKE_CURRENT_LIST_DIR}/../data)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds its decoders by their place beside it, lib/quillet/
# next to its own folder (decoders_module.h), below any prefix.
cmake_path(GET CMAKE_INSTALL_BINDIR PARENT_PATH QUILLET_DECODERS_DIR)
cmake_path(APPEND QUILLET_DECODERS_DIR lib quillet)
install(TARGETS quillet_decoders LIBRARY DESTINATION ${QUILLET_DECODERS_DIR})
install(FILES ${QUILLET_DATA_DIR}/${QUILLET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS QUILLET_ICON_SIZES)
  install(FILES ${QUILLET_DATA_DIR}/icons/hicolor/${size}x${size}/apps/${QUILLET_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${QUILLET_DATA_DIR}/icons/hicolor/scalable/apps/${QUILLET_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(${QUILLET_DATA_DIR}/${QUILLET_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${QUILLET_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${QUILLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licences in Debian's machine-readable copyright format, with the MIT
# text from LICENSE as its indented paragraph (blank lines as " .").
file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE QUILLET_MIT_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" QUILLET_MIT_TEXT "${QUILLET_MIT_TEXT}")
string(REGEX REPLACE "\n+$" "" QUILLET_MIT_TEXT "${QUILLET_MIT_TEXT}")
string(REPLACE "\n\n" "\n.\n" QUILLET_MIT_TEXT "${QUILLET_MIT_TEXT}")
string(REPLACE "\n" "\n " QUILLET_MIT_TEXT " ${QUILLET_MIT_TEXT}")
configure_file(${QUILLET_DATA_DIR}/copyright.in ${CMAKE_BINARY_DIR}/data/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillet)

# Renews the icon files in data/icons from the program's own drawing of its
# icon (scripts/icons); not part of the normal build.
add_executable(quillet_make_icons EXCLUDE_FROM_ALL ${QUILLET_DATA_DIR}/icons/make_icons.cpp)
target_link_libraries(quillet_make_icons PRIVATE quillet_desktop)
target_compile_definitions(quillet_make_icons PRIVATE "QUILLET_ICON_SIZES=${QUILLET_ICON_SIZES_C}")

# The Debian package: quillet_<version>_<arch>.deb. Its dependencies are the
# shared libraries that the program and its decoders' module link
# (dpkg-shlibdeps reads both) and what it loads at run time that the linker
# does not see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet maintainers")
set(CPACK_PACKAGE_CONTACT "Quillet maintainers <maintainers@quillet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small pixel-picture editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet edits a picture of 71 x 61 pixels through a view magnified eight
times, with freehand, rectangle, circle, fill, spray and colour-probe tools and
a painting colour on each of the left and right mouse buttons. It opens BMP,
DIB, ICO, CUR, GIF, JPEG, WMF, PNG, PCX, WebP, TGA and TIFF pictures; its
file list shows those of a folder in BMP, DIB, ICO, CUR, GIF, JPEG and WMF.
It never saves anything. Its texts are German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillet maintainers <maintainers@quillet.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window system's platform plugins (X11 and Wayland), the German texts of Qt's dialogs,
# the fonts that metafile text is drawn with, and the icon theme's folders.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, qt6-translations-l10n, fonts-urw-base35, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The checks of the staged install and the package; a sanitizer build makes
# no package.
if(BUILD_TESTING AND NOT QUILLET_SANITIZE)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
