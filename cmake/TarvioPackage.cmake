# `make package`: a Debian package of everything `cmake --install` puts in
# place, under /usr. Its dependencies come from the libraries the programs
# link (dpkg-shlibdeps), and the libraries they open on first use, which
# dpkg-shlibdeps cannot see, are named here; ffmpeg and speech-dispatcher
# are recommended, since the program works without them with fewer features.
set(TARVIO_PACKAGE_MAINTAINER "The Tarvio developers <developers@tarvio.org>"
    CACHE STRING "Maintainer field of the Debian package")

# CPack runs the build's "preinstall" step before it installs; it must not
# build anything then (the package test runs beside other tests, which use
# the programs). `make package` builds first; `make install` is not used.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvio developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "accessible audio player for live presentation and radio work")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvio is a desktop audio player operated entirely from the keyboard and
with a screen reader: up to 128 decks (audio files, http(s) streams or
sound-card inputs) mixed in four modes, per-deck and master effects,
recording with pre-roll, live streaming to Icecast, projects, M3U playlists
and spoken announcements. Interface in English, German and French.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree; the package ships stripped
# programs.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvio.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened by soname on first use: libespeak-ng.so.1, libspeechd.so.2,
# libsecret-1.so.0 (src/prism/*_library.h, src/config/credentials/libsecret_library.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libespeak-ng1, libspeechd2, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, speech-dispatcher")

include(CPack)
