# Where `cmake --install` puts the programs and the desktop files, and the
# Debian package that `cpack -G DEB` makes of them.
include(GNUInstallDirs)

set(QV_DATA ${PROJECT_SOURCE_DIR}/data)

# The Ruffle web player that `quorvane-cli --html` copies beside its pages:
# the npm package @ruffle-rs/ruffle at a pinned version (MIT or Apache-2.0),
# as scripts/fetch-ruffle.sh or the SWF test player's set-up installs it.
# Copied into the build tree beside the programs and installed with them.
set(QV_RUFFLE_VERSION 0.6.0)
set(QV_RUFFLE_DIR "" CACHE PATH "Folder of the @ruffle-rs/ruffle ${QV_RUFFLE_VERSION} npm package")
set(QV_RUFFLE_PLAYER "${QV_RUFFLE_DIR}")
if(NOT QV_RUFFLE_PLAYER)
  foreach(npm_prefix "${PROJECT_BINARY_DIR}/ruffle-npm" "$ENV{SWFRENDER_HOME}" "$ENV{HOME}/.cache/swfrender")
    if(npm_prefix AND EXISTS "${npm_prefix}/node_modules/@ruffle-rs/ruffle/ruffle.js")
      set(QV_RUFFLE_PLAYER "${npm_prefix}/node_modules/@ruffle-rs/ruffle")
      break()
    endif()
  endforeach()
endif()
set(QV_RUFFLE_FILES)
if(QV_RUFFLE_PLAYER AND EXISTS "${QV_RUFFLE_PLAYER}/package.json")
  file(READ "${QV_RUFFLE_PLAYER}/package.json" ruffle_package)
  string(JSON ruffle_version GET "${ruffle_package}" version)
  if(ruffle_version STREQUAL QV_RUFFLE_VERSION)
    file(GLOB QV_RUFFLE_FILES "${QV_RUFFLE_PLAYER}/*.js" "${QV_RUFFLE_PLAYER}/*.wasm"
         "${QV_RUFFLE_PLAYER}/LICENSE*" "${QV_RUFFLE_PLAYER}/package.json")
    file(COPY ${QV_RUFFLE_FILES} DESTINATION ${PROJECT_BINARY_DIR}/app/ruffle)
    message(STATUS "Ruffle web player ${ruffle_version}: ${QV_RUFFLE_PLAYER}")
  else()
    message(WARNING "Ruffle at ${QV_RUFFLE_PLAYER} is ${ruffle_version}, not ${QV_RUFFLE_VERSION}; "
                    "--html will have no player (scripts/fetch-ruffle.sh installs it)")
  endif()
else()
  message(STATUS "Ruffle web player not found: --html will have no player "
                 "(scripts/fetch-ruffle.sh installs it)")
endif()

install(TARGETS quorvane quorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QV_DATA}/quorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QV_DATA}/io.github.olvenda.Quorvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QV_DATA}/icons/quorvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${QV_DATA}/icons/quorvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quorvane.png)
endforeach()
install(FILES ${QV_DATA}/man/quorvane.1 ${QV_DATA}/man/quorvane-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QV_DATA}/completion/quorvane-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(QV_RUFFLE_FILES)
  install(FILES ${QV_RUFFLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvane/ruffle)
endif()
install(FILES ${QV_DATA}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Olvenda)
set(CPACK_PACKAGE_CONTACT "Olvenda <quorvane@olvenda.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn animated GIF files into SWF movies")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane converts animated GIF files into SWF movies with engines of its own.\n"
    "Its window browses folders, previews animations and converts many files at\n"
    "once; quorvane-cli converts files from scripts, in parallel.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvane)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
