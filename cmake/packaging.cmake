# Installation as a Linux program (binary, window module, desktop entry, hicolor icons,
# AppStream metadata, manual page, systemd user unit, copyright and changelog) and the
# Debian package made from it with `cpack -G DEB`. Included from src/app/CMakeLists.txt,
# after the morvent target.
include(GNUInstallDirs)
set(MORVENT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS morvent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS morvent_window morvent_history morvent_web LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/morvent
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${MORVENT_PACKAGING_DIR}/morvent.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MORVENT_PACKAGING_DIR}/morvent.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# AppStream wants a reverse-DNS id: the site's host name turned round
# (https://morvent.example.org/ gives org.example.morvent).
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" MORVENT_SITE_HOST "${MORVENT_SITE_URL}")
string(REPLACE "." ";" morvent_host_parts "${MORVENT_SITE_HOST}")
list(REVERSE morvent_host_parts)
list(JOIN morvent_host_parts "." morvent_reversed_host)
set(MORVENT_APPSTREAM_ID "${morvent_reversed_host}" CACHE STRING "AppStream component id")
set(MORVENT_DOC_FILES_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc-files)
configure_file(${MORVENT_PACKAGING_DIR}/morvent.metainfo.xml.in
               ${MORVENT_DOC_FILES_DIR}/${MORVENT_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${MORVENT_PACKAGING_DIR}/copyright.in ${MORVENT_DOC_FILES_DIR}/copyright @ONLY)
configure_file(${MORVENT_PACKAGING_DIR}/changelog.in ${MORVENT_DOC_FILES_DIR}/changelog @ONLY)
configure_file(${MORVENT_PACKAGING_DIR}/morvent.1.in ${MORVENT_DOC_FILES_DIR}/morvent.1 @ONLY)
install(FILES ${MORVENT_DOC_FILES_DIR}/${MORVENT_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MORVENT_DOC_FILES_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvent)

# The manual page and the changelog go compressed, as Debian wants them: gzip -9 without
# name or time stamp, so the bytes are the same at every build.
find_program(MORVENT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${MORVENT_DOC_FILES_DIR}/morvent.1.gz ${MORVENT_DOC_FILES_DIR}/changelog.gz
  COMMAND ${MORVENT_GZIP} -9nc ${MORVENT_DOC_FILES_DIR}/morvent.1 > ${MORVENT_DOC_FILES_DIR}/morvent.1.gz
  COMMAND ${MORVENT_GZIP} -9nc ${MORVENT_DOC_FILES_DIR}/changelog > ${MORVENT_DOC_FILES_DIR}/changelog.gz
  DEPENDS ${MORVENT_DOC_FILES_DIR}/morvent.1 ${MORVENT_DOC_FILES_DIR}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(morvent_doc_files ALL
  DEPENDS ${MORVENT_DOC_FILES_DIR}/morvent.1.gz ${MORVENT_DOC_FILES_DIR}/changelog.gz)
install(FILES ${MORVENT_DOC_FILES_DIR}/morvent.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MORVENT_DOC_FILES_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvent)

# The PNG sizes are drawn at build time by the window's own icon code, on the offscreen
# platform, so the pictures never drift apart and the build needs no display.
set(MORVENT_ICON_SIZES 16 32 48 128)
add_executable(morvent_render_icons ${MORVENT_PACKAGING_DIR}/render_icons.cpp
  ${PROJECT_SOURCE_DIR}/src/ui/icons.cpp)
target_include_directories(morvent_render_icons PRIVATE ${PROJECT_SOURCE_DIR}/src/ui)
target_link_libraries(morvent_render_icons PRIVATE Qt6::Gui)
set(MORVENT_ICON_ROOT ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(MORVENT_ICON_FILES "")
foreach(size IN LISTS MORVENT_ICON_SIZES)
  list(APPEND MORVENT_ICON_FILES ${MORVENT_ICON_ROOT}/${size}x${size}/morvent.png)
  install(FILES ${MORVENT_ICON_ROOT}/${size}x${size}/morvent.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${MORVENT_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:morvent_render_icons> ${MORVENT_ICON_ROOT} ${MORVENT_ICON_SIZES}
  DEPENDS morvent_render_icons
  COMMENT "Drawing the hicolor icons"
  VERBATIM)
add_custom_target(morvent_icons ALL DEPENDS ${MORVENT_ICON_FILES})

# The unit names the binary by its installed path, so it is made at install time, when
# the prefix (cmake --install --prefix, or CPack's /usr) is known. Each prefix gets its
# own work file, removed afterwards: two installs at once must not write one file.
install(CODE "
  string(MD5 morvent_unit_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(morvent_unit \"${CMAKE_CURRENT_BINARY_DIR}/unit-\${morvent_unit_key}/morvent.service\")
  set(MORVENT_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(READ \"${MORVENT_PACKAGING_DIR}/morvent.service.in\" morvent_unit_text)
  string(CONFIGURE \"\${morvent_unit_text}\" morvent_unit_text @ONLY)
  file(WRITE \"\${morvent_unit}\" \"\${morvent_unit_text}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/systemd/user\"
       TYPE FILE FILES \"\${morvent_unit}\")
  get_filename_component(morvent_unit_folder \"\${morvent_unit}\" DIRECTORY)
  file(REMOVE_RECURSE \"\${morvent_unit_folder}\")
")

# The Debian package: Debian's own Qt 6 and libsodium at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvent")
set(CPACK_PACKAGE_CONTACT "${MORVENT_CONTACT_MAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Relays a weather station's readings to eight weather networks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the current readings from a weather station's currdat.lst and relays
them on a fixed interval to eight networks: Weather Underground, PWSweather,
the Met Office WOW, Windy, AWEKAS, WeatherCloud, CWOP (APRS-IS) and MQTT
(Home Assistant discovery). Keeps a history of every reading and try in
SQLite and catches up after outages, sending a service the readings it missed.
Runs with a small window and a tray icon, or without a display as a systemd
user service (morvent --headless), or once from cron (morvent --once).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morvent <${MORVENT_CONTACT_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVENT_SITE_URL}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6network6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6httpserver6 (>= 6.4), libqt6websockets6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libsodium23 (>= 1.0.18), libsqlite3-0 (>= 3.35), libmosquitto1 (>= 2.0), libc6 (>= 2.34), libstdc++6 (>= 12)")
# The README promises Wayland desktops; Qt's Wayland platform comes with this package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
