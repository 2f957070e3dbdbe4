# The Debian package: `cpack -G DEB` in the build directory. The GStreamer
# plugin sets are listed because the program cannot play without them (wma needs
# -ugly for the ASF demuxer and -libav for the decoder; FLAC and the M4A demuxer
# are in -good, Vorbis, Opus and Ogg in -base, AAC's decoder in -libav); the Qt
# and GStreamer libraries are the ones the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small desktop audio player with one persistent playlist")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Ostrel Player 2.0 plays mp3, FLAC, Ogg Vorbis, Opus, M4A, wma, wav and mpg files\n"
    "from one persistent playlist, filled by importing a music folder or by dropping\n"
    "files and folders onto the list.\n"
    "It answers the desktop's media keys and playerctl through MPRIS.")
if(OSTREL_SUPPORT_EMAIL)
    set(CPACK_PACKAGE_CONTACT "Ostrel <${OSTREL_SUPPORT_EMAIL}>")
else()
    set(CPACK_PACKAGE_CONTACT "Ostrel")
endif()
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
    "libgstreamer1.0-0 (>= 1.20)"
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
