# Installation and the Debian package.
#
# The client looks for its web-process extension (webext/) and its CA bundle (curl-ca-bundle.crt)
# in the folder of its executable (the link resolved), and for its install record in
# <prefix>/share/kelvo/. So the program's own files share one private folder, lib/kelvo/ (Debian
# keeps data files out of the command folders); the command is a link in games/ (and bin/) to the
# executable, or in the demo build to the demo's launcher. The launcher entry, the AppStream
# metadata, the manual page and the icons go to their XDG and FHS places below share/.
#
# Included before the source folders (they install into KELVO_PROGRAM_DIR); the parts that need
# the whole tree run at the end of the top-level directory.

set(KELVO_INSTALL_BINDIR "games" CACHE STRING
    "Folder below the install prefix for the command kelvo (a link to the program folder)")
if(KELVO_INSTALL_BINDIR MATCHES "^/|/|^$")
  message(FATAL_ERROR "KELVO_INSTALL_BINDIR must be one folder name below the prefix")
endif()
set(KELVO_PROGRAM_DIR "lib/kelvo")
set(KELVO_OPERATOR_CA "" CACHE FILEPATH
    "PEM file of the operator's CA that signs LobbyHost and PortalHost; the installed CA bundle is it followed by the system's authorities")
set(KELVO_PACKAGE_MAINTAINER "Kelvo <support@kelvo.net>" CACHE STRING
    "Maintainer of the Debian package (\"Name <address>\")")

set(KELVO_APP_ID "net.kelvo.gamebox")
set(KELVO_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}/../packaging")
set(KELVO_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${KELVO_PACKAGING_OUT}")

# The demo build (LobbyHost a loopback address with a port, no operator CA) is a working demo
# after install: it carries the demo site, which its launcher starts beside the client
# (tools/demo-site). An operator build carries no demo part.
set(KELVO_DEMO_PACKAGE OFF)
if(LobbyHost MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+:[0-9]+$" AND NOT KELVO_OPERATOR_CA)
  set(KELVO_DEMO_PACKAGE ON)
endif()

# bin/kelvo leads to the program folder, so that the command is found where PATH has no games/
# (root's, a launcher's); the client resolves its own path through the link to find its files.
# In the demo build it leads to the demo's launcher, which starts the client.
set(kelvo_command_target "kelvo")
if(KELVO_DEMO_PACKAGE)
  set(kelvo_command_target "kelvo-demo")
endif()
file(MAKE_DIRECTORY "${KELVO_PACKAGING_OUT}/command")
file(CREATE_LINK "../${KELVO_PROGRAM_DIR}/${kelvo_command_target}"
     "${KELVO_PACKAGING_OUT}/command/kelvo" SYMBOLIC)
install(FILES "${KELVO_PACKAGING_OUT}/command/kelvo" DESTINATION "${KELVO_INSTALL_BINDIR}")
if(NOT KELVO_INSTALL_BINDIR STREQUAL "bin")
  file(CREATE_LINK "../${KELVO_INSTALL_BINDIR}/kelvo" "${KELVO_PACKAGING_OUT}/kelvo" SYMBOLIC)
  install(FILES "${KELVO_PACKAGING_OUT}/kelvo" DESTINATION bin)
endif()

# --- Launcher entry and AppStream metadata ---
install(FILES "${KELVO_PACKAGING_DIR}/${KELVO_APP_ID}.desktop" DESTINATION share/applications)
# The package's dates are those of the source: SOURCE_DATE_EPOCH when set, else the time of the
# last commit, else the time the build folder was first configured. Never "now": scripts/build
# configures on every build, and a date that moved would rewrite the changelog each time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  set(kelvo_source_epoch "")
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_CURRENT_LIST_DIR}/.." log -1 --format=%ct
                    OUTPUT_VARIABLE kelvo_source_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE kelvo_git_result)
    if(NOT kelvo_git_result EQUAL 0 OR NOT kelvo_source_epoch MATCHES "^[0-9]+$")
      set(kelvo_source_epoch "")
    endif()
  endif()
  if(kelvo_source_epoch STREQUAL "")
    if(NOT KELVO_FIRST_CONFIGURE_EPOCH)
      string(TIMESTAMP kelvo_now "%s" UTC)
      set(KELVO_FIRST_CONFIGURE_EPOCH "${kelvo_now}" CACHE INTERNAL "")
    endif()
    set(kelvo_source_epoch "${KELVO_FIRST_CONFIGURE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${kelvo_source_epoch}")
endif()
string(TIMESTAMP KELVO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file("${KELVO_PACKAGING_DIR}/${KELVO_APP_ID}.metainfo.xml"
               "${KELVO_PACKAGING_OUT}/${KELVO_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${KELVO_PACKAGING_OUT}/${KELVO_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

# --- Icons ---
# skin/app_icon.png is drawn at 64 px; the smaller hicolor sizes are scaled from it at build time.
# Larger sizes are not made: an upscaled icon only looks worse than the 64 px one scaled by the desktop.
set(kelvo_icon_source "${CMAKE_CURRENT_LIST_DIR}/../skin/app_icon.png")
set(kelvo_icon_files)
find_program(KELVO_IMAGEMAGICK_CONVERT NAMES convert)
set(kelvo_icon_sizes 64)
if(KELVO_IMAGEMAGICK_CONVERT)
  list(APPEND kelvo_icon_sizes 48 32 24 22 16)
else()
  message(STATUS "ImageMagick's convert not found: installing the 64 px icon only")
endif()
foreach(size IN LISTS kelvo_icon_sizes)
  set(icon "${KELVO_PACKAGING_OUT}/icons/${size}x${size}/kelvo.png")
  if(size EQUAL 64)
    add_custom_command(OUTPUT "${icon}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${kelvo_icon_source}" "${icon}"
      DEPENDS "${kelvo_icon_source}" VERBATIM)
  else()
    # No time chunks and no comments: the same source always gives the same bytes.
    add_custom_command(OUTPUT "${icon}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${KELVO_PACKAGING_OUT}/icons/${size}x${size}"
      COMMAND "${KELVO_IMAGEMAGICK_CONVERT}" "${kelvo_icon_source}" -resize "${size}x${size}" -strip
              -define png:exclude-chunks=date,time "PNG32:${icon}"
      DEPENDS "${kelvo_icon_source}" VERBATIM)
  endif()
  list(APPEND kelvo_icon_files "${icon}")
  install(FILES "${icon}" DESTINATION "share/icons/hicolor/${size}x${size}/apps")
endforeach()

# --- Debian documentation: copyright and changelog ---
string(TIMESTAMP KELVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${KELVO_PACKAGING_DIR}/changelog.in" "${KELVO_PACKAGING_OUT}/changelog" @ONLY)
find_program(KELVO_GZIP NAMES gzip REQUIRED)
# gzip -k gives the output its input's time stamp (to the second), which a build tool that
# compares finer times takes for out of date: the touch makes it newer than its input.
add_custom_command(OUTPUT "${KELVO_PACKAGING_OUT}/changelog.gz"
  COMMAND "${KELVO_GZIP}" -9nkf "${KELVO_PACKAGING_OUT}/changelog"
  COMMAND "${CMAKE_COMMAND}" -E touch "${KELVO_PACKAGING_OUT}/changelog.gz"
  DEPENDS "${KELVO_PACKAGING_OUT}/changelog" VERBATIM)
install(FILES "${KELVO_PACKAGING_DIR}/copyright" "${KELVO_PACKAGING_OUT}/changelog.gz"
        DESTINATION share/doc/kelvo)

# --- lintian overrides: what the package does on purpose ---
set(kelvo_overrides "# The command is in /usr/games; /usr/bin/kelvo leads there, for a PATH without /usr/games\n# (root's, some launchers').\nkelvo: package-section-games-but-has-usr-bin\n")
if(KELVO_DEMO_PACKAGE)
  string(APPEND kelvo_overrides "# The demo site serves its signed demo update as a download: a script followed by its\n# signature block, which no shell reads; it is never run from here.\nkelvo: shell-script-fails-syntax-check [usr/share/kelvo/demo-site/kelvo-demo-update.run]\nkelvo: script-not-executable [usr/share/kelvo/demo-site/kelvo-demo-update.run]\n")
endif()
file(CONFIGURE OUTPUT "${KELVO_PACKAGING_OUT}/lintian-overrides" CONTENT "${kelvo_overrides}")
install(FILES "${KELVO_PACKAGING_OUT}/lintian-overrides" DESTINATION share/lintian/overrides
        RENAME kelvo)

# --- Manual page (section 6: games) ---
add_custom_command(OUTPUT "${KELVO_PACKAGING_OUT}/kelvo.6.gz"
  COMMAND "${KELVO_GZIP}" -9n -c "${KELVO_PACKAGING_DIR}/kelvo.6" > "${KELVO_PACKAGING_OUT}/kelvo.6.gz"
  DEPENDS "${KELVO_PACKAGING_DIR}/kelvo.6")
install(FILES "${KELVO_PACKAGING_OUT}/kelvo.6.gz" DESTINATION share/man/man6)

add_custom_target(kelvo_packaging_files ALL DEPENDS ${kelvo_icon_files}
                  "${KELVO_PACKAGING_OUT}/changelog.gz" "${KELVO_PACKAGING_OUT}/kelvo.6.gz")

# --- The CA bundle the installed client trusts ---
# The client verifies servers against curl-ca-bundle.crt alone, so the bundle carries the system's
# authorities too. Which authority heads it:
#  - KELVO_OPERATOR_CA when given: the operator's CA for LobbyHost and PortalHost;
#  - otherwise, for a LobbyHost on loopback (the demo build), the demo site's CA, limited to
#    loopback addresses, exactly as the build tree's bundle (tools/demo-site);
#  - otherwise only the system's authorities (an operator site with a publicly trusted certificate).
set(kelvo_system_authorities "/etc/ssl/certs/ca-certificates.crt")
function(kelvo_install_ca_bundle)
  set(bundle "${KELVO_PACKAGING_OUT}/curl-ca-bundle.crt")
  set(system_pem "")
  if(EXISTS "${kelvo_system_authorities}")
    file(READ "${kelvo_system_authorities}" system_pem)
  endif()
  if(KELVO_OPERATOR_CA)
    if(NOT EXISTS "${KELVO_OPERATOR_CA}")
      message(FATAL_ERROR "KELVO_OPERATOR_CA: no file \"${KELVO_OPERATOR_CA}\"")
    endif()
    file(READ "${KELVO_OPERATOR_CA}" operator_pem)
    if(NOT operator_pem MATCHES "-----BEGIN CERTIFICATE-----")
      message(FATAL_ERROR "KELVO_OPERATOR_CA: \"${KELVO_OPERATOR_CA}\" holds no PEM certificate")
    endif()
    file(CONFIGURE OUTPUT "${bundle}" CONTENT "${operator_pem}\n${system_pem}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KELVO_OPERATOR_CA}")
    message(STATUS "Installed CA bundle: the operator's CA (${KELVO_OPERATOR_CA}) and the system's")
  elseif(KELVO_DEMO_PACKAGE AND KELVO_DEMO_PACKAGE_BUNDLE)
    set(bundle "${KELVO_DEMO_PACKAGE_BUNDLE}")
    message(STATUS "Installed CA bundle: the demo package's CA (the demo addresses only) and the system's")
  else()
    file(CONFIGURE OUTPUT "${bundle}" CONTENT "${system_pem}")
    message(STATUS "Installed CA bundle: the system's authorities only (set KELVO_OPERATOR_CA "
                   "for an operator's own CA)")
  endif()
  install(FILES "${bundle}" DESTINATION "${KELVO_PROGRAM_DIR}" RENAME curl-ca-bundle.crt)
endfunction()

# --- The Debian package (cpack -G DEB in the build folder; scripts/package) ---
function(kelvo_configure_cpack)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME kelvo)
  set(CPACK_PACKAGE_VENDOR Kelvo)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The interface is Chinese: without a CJK font its text shows as boxes.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game box for browser games with several accounts")
  # The summary above is the synopsis line; this is the extended description below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "The Kelvo game box (Kelvo游戏盒子) shows the operator's game lobby in an
embedded browser (WebKitGTK) and opens each game in a game window with one
tab per account, so that several accounts play side by side, each with
cookies of its own. It has a sidebar of secondary accounts, global hotkeys
(boss key, mute, full screen), a tray icon and a verified self-update.")
  include(CPack)
endfunction()

function(kelvo_packaging_finish)
  kelvo_install_ca_bundle()
  kelvo_configure_cpack()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kelvo_packaging_finish)
