# Third-party libraries, all from Debian packages (scripts/bootstrap.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Band-limited sample-rate conversion of the master output for devices that
# refuse the engine's rate (libsamplerate).
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
# EBU R128 loudness and true peak of files and of the master bus.
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

# Libraries the program opens on first use (dlopen by soname) instead of
# linking them, so that start-up does not load them and what they drag in:
# only their headers are needed to build. The Debian package names them in
# its dependencies itself (cmake/TarvioPackage.cmake).
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
pkg_check_modules(SPEECHD REQUIRED speech-dispatcher)
find_path(ESPEAK_NG_INCLUDE espeak-ng/speak_lib.h REQUIRED)
add_library(libsecret_headers INTERFACE)
target_include_directories(libsecret_headers SYSTEM INTERFACE ${LIBSECRET_INCLUDE_DIRS})
add_library(speechd_headers INTERFACE)
target_include_directories(speechd_headers SYSTEM INTERFACE ${SPEECHD_INCLUDE_DIRS})
add_library(espeak_ng_headers INTERFACE)
target_include_directories(espeak_ng_headers SYSTEM INTERFACE ${ESPEAK_NG_INCLUDE})

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv)
# wx reaches only the targets that link tarvio_wx (the window layer and the
# accessible controls), so that a wx include below them fails to compile.
add_library(tarvio_wx INTERFACE)
target_include_directories(tarvio_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tarvio_wx INTERFACE ${wxWidgets_DEFINITIONS})
separate_arguments(_tarvio_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(tarvio_wx INTERFACE ${_tarvio_wx_flags})
target_link_libraries(tarvio_wx INTERFACE ${wxWidgets_LIBRARIES} PkgConfig::GTK3)

find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(XVFB_RUN xvfb-run)
find_program(DBUS_RUN_SESSION dbus-run-session)
