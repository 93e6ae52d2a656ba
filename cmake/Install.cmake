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
# Manual pages and the changelog go in gzipped as Debian has them: -9, and
# -n so that the file's name and time do not change the bytes.
find_program(QV_GZIP gzip REQUIRED)
set(QV_GZIPPED ${PROJECT_BINARY_DIR}/gzipped)
function(qv_gzipped source output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(MAKE_DIRECTORY ${QV_GZIPPED})
  execute_process(COMMAND ${QV_GZIP} -9 -n -c ${source} OUTPUT_FILE ${QV_GZIPPED}/${output}
                  RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
endfunction()
qv_gzipped(${QV_DATA}/man/quorvane.1 quorvane.1.gz)
qv_gzipped(${QV_DATA}/man/quorvane-cli.1 quorvane-cli.1.gz)
qv_gzipped(${QV_DATA}/changelog changelog.gz)
install(FILES ${QV_GZIPPED}/quorvane.1.gz ${QV_GZIPPED}/quorvane-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QV_DATA}/completion/quorvane-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(QV_RUFFLE_FILES)
  install(FILES ${QV_RUFFLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvane/ruffle)
endif()
install(FILES ${QV_DATA}/copyright ${QV_GZIPPED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Olvenda)
set(CPACK_PACKAGE_CONTACT "Olvenda <quorvane@olvenda.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn animated GIF files into SWF movies")
# One string: separate arguments would be joined with ";".
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane converts animated GIF files into SWF (Flash) movies with engines of
its own. Its window browses folders, previews animations, converts many files
at once and plays the last movie in the web browser with the bundled Ruffle
player; quorvane-cli converts files from scripts, in parallel, and can write a
web page beside each movie.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvane)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts are Chinese: without a CJK font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
