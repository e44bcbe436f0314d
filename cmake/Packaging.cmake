# Install rules and Debian packages (cpack -G DEB): skewer-dash, the game with its assets, the
# support tool, a desktop entry, an icon and man pages; skewer-server, the server with a systemd
# unit, its own system user and a default configuration. Package dependencies come from the
# shared libraries the binaries link (dpkg-shlibdeps).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Man pages and changelogs go in compressed, as Debian wants them.
set(SKEWER_PKG_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SKEWER_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
function(skewer_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKEWER_PKG_OUT}
    COMMAND sh -c "gzip -9n < '${source}' > '${output}'"
    DEPENDS ${source} VERBATIM)
endfunction()
file(WRITE ${SKEWER_PKG_OUT}/changelog
  "skewer-dash (${PROJECT_VERSION}) stable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- Skewer Dash developers <dev@skewer-dash.example.org>  Thu, 24 Dec 2026 12:00:00 +0000\n")
set(SKEWER_PKG_GZ ${SKEWER_PKG_OUT}/changelog.gz)
skewer_gzip(${SKEWER_PKG_OUT}/changelog ${SKEWER_PKG_OUT}/changelog.gz)
foreach(page skewer-dash.6 skewer-tool.1 skewer-server.8)
  skewer_gzip(${SKEWER_PKG_DIR}/${page} ${SKEWER_PKG_OUT}/${page}.gz)
  list(APPEND SKEWER_PKG_GZ ${SKEWER_PKG_OUT}/${page}.gz)
endforeach()
add_custom_target(skewer_package_files ALL DEPENDS ${SKEWER_PKG_GZ})

# ---- the game ----
if(TARGET skewer-dash)
  install(TARGETS skewer-dash RUNTIME DESTINATION games COMPONENT game)
  install(TARGETS skewer-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
  # The game finds these beside its binary's folder: <prefix>/games/../share/skewer-dash/assets.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/skewer-dash/assets COMPONENT game)
  install(FILES ${SKEWER_PKG_DIR}/skewer-dash.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
  foreach(size ${SKEWER_ICON_SIZES})
    install(FILES ${SKEWER_ICON_DIR}/${size}/skewer-dash.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
  endforeach()
  configure_file(${SKEWER_PKG_DIR}/skewer-dash.metainfo.xml ${SKEWER_PKG_OUT}/com.example.skewerdash.metainfo.xml @ONLY)
  install(FILES ${SKEWER_PKG_OUT}/com.example.skewerdash.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
  install(FILES ${SKEWER_PKG_OUT}/skewer-dash.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
  install(FILES ${SKEWER_PKG_OUT}/skewer-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT game)
  install(FILES ${SKEWER_PKG_DIR}/copyright ${SKEWER_PKG_OUT}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skewer-dash COMPONENT game)
  list(APPEND CPACK_COMPONENTS_ALL game)
endif()

# ---- the server ----
if(TARGET skewer-server)
  install(TARGETS skewer-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${SKEWER_PKG_DIR}/skewer-server.service DESTINATION /lib/systemd/system COMPONENT server)
  # Readable by root and (after the postinst) the group skewer-server only: it may hold secrets.
  install(FILES ${SKEWER_PKG_DIR}/skewer-server.conf DESTINATION /etc/skewer-server COMPONENT server
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
  install(FILES ${SKEWER_PKG_OUT}/skewer-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
  install(FILES ${SKEWER_PKG_DIR}/copyright ${SKEWER_PKG_OUT}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skewer-server COMPONENT server)
  list(APPEND CPACK_COMPONENTS_ALL server)
  file(WRITE ${SKEWER_PKG_OUT}/server/conffiles "/etc/skewer-server/skewer-server.conf\n")
  foreach(script config postinst prerm postrm)
    configure_file(${SKEWER_PKG_DIR}/server-${script} ${SKEWER_PKG_OUT}/server/${script} COPYONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  configure_file(${SKEWER_PKG_DIR}/server-templates ${SKEWER_PKG_OUT}/server/templates COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skewer-dash)
set(CPACK_PACKAGE_VENDOR "Skewer Dash developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Skewer Dash developers <dev@skewer-dash.example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://skewer-dash.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME skewer-dash)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_COMPONENT_GAME_DESCRIPTION "one-tap knife-throwing arcade game
Knives are thrown, one tap at a time, into a turning wooden wheel; every
fifth stage is a boss wheel and apples buy knife designs. Points for
watched advertisements and surveys can be cashed out through an account.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME skewer-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The console draws its plots with the system's Chart.js; the maintainer scripts use debconf and
# debhelper's systemd helpers.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, debconf (>= 0.5) | debconf-2.0, init-system-helpers (>= 1.52), libjs-chart.js")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${SKEWER_PKG_OUT}/server/conffiles;${SKEWER_PKG_OUT}/server/config;${SKEWER_PKG_OUT}/server/postinst;${SKEWER_PKG_OUT}/server/prerm;${SKEWER_PKG_OUT}/server/postrm;${SKEWER_PKG_OUT}/server/templates")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "game server of Skewer Dash
Keeps the players' accounts, points, energy, settings and cash-out
requests, and answers the game's encrypted requests over HTTP. Runs on
SQLite by default or as several processes on one PostgreSQL database.")
include(CPack)
