# The Debian package: `cpack -G DEB` in the build directory. The GStreamer
# plugin sets are listed because the program cannot play without them (wma needs
# -ugly for the ASF demuxer and -libav for the decoder; FLAC and the M4A demuxer
# are in -good, Vorbis, Opus and Ogg in -base, AAC's decoder in -libav); the Qt
# and GStreamer libraries are the ones the program links.
set(CPACK_GENERATOR DEB)
if(OSTREL_SUPPORT_EMAIL)
    set(ostrel_default_package_email ${OSTREL_SUPPORT_EMAIL})
else()
    set(ostrel_default_package_email ostrel@example.org)
endif()
set(OSTREL_PACKAGE_EMAIL ${ostrel_default_package_email} CACHE STRING
    "The Debian package maintainer's address (the support address when that is set)")

# The copyright and the changelog (compressed without a time stamp, as Debian
# wants it) go with every install, in the package's documentation folder.
set(ostrel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/ostrel-player)
configure_file(data/package/changelog ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/package/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
    COMMENT "Compressing the package changelog")
add_custom_target(ostrel-package-docs ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_dependencies(ostrel-player ostrel-package-docs)
install(FILES data/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${ostrel_doc_dir})
set(CPACK_PACKAGE_NAME ostrel-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small desktop audio player with one persistent playlist")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Ostrel Player 2.0 plays mp3, FLAC, Ogg Vorbis, Opus, M4A, wma, wav and mpg\n"
    "files from one persistent playlist, filled by importing a music folder or by\n"
    "dropping files and folders onto the list.\n"
    "It answers the desktop's media keys and playerctl through MPRIS.")
set(CPACK_PACKAGE_CONTACT "Ostrel team <${OSTREL_PACKAGE_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(ostrel_package_depends
    "libc6"
    "libstdc++6"
    "libgcc-s1"
    "libglib2.0-0"
    "libqt6core6 (>= 6.4)"
    "libqt6gui6 (>= 6.4)"
    "libqt6widgets6 (>= 6.4)"
    "libqt6dbus6 (>= 6.4)"
    "libfontconfig1"
    "libgstreamer1.0-0 (>= 1.20)"
    "libgstreamer-plugins-base1.0-0 (>= 1.20)"
    "gstreamer1.0-plugins-base"
    "gstreamer1.0-plugins-good"
    "gstreamer1.0-plugins-ugly"
    "gstreamer1.0-plugins-bad"
    "gstreamer1.0-libav"
    "gstreamer1.0-pulseaudio"
    "fonts-liberation2"
    "qt6-translations-l10n")
list(JOIN ostrel_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
