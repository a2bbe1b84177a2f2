# Where `cmake --install` and the package put the program's files, relative
# to the install prefix. The program finds them from its executable's folder
# (utils/resource_paths.cpp receives the paths below, relative to the bin
# folder), so an installation works under any prefix.
include(GNUInstallDirs)

set(TARVIO_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
# The program's own data folder; its presence marks an installed program.
set(TARVIO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tarvio)
# The manual lives with the program's data, not in share/doc, which
# minimal systems leave out: F1 needs it.
set(TARVIO_INSTALL_DOCSDIR ${TARVIO_INSTALL_DATADIR}/docs)
set(TARVIO_INSTALL_LOCALEDIR ${CMAKE_INSTALL_LOCALEDIR})
# The speech worker is a private helper, not a command for the user.
set(TARVIO_INSTALL_WORKERDIR lib/tarvio)

foreach(_dir DATADIR DOCSDIR LOCALEDIR WORKERDIR)
  if(IS_ABSOLUTE "${TARVIO_INSTALL_${_dir}}" OR IS_ABSOLUTE "${TARVIO_INSTALL_BINDIR}")
    message(FATAL_ERROR "Install folders must be relative to the prefix: ${TARVIO_INSTALL_${_dir}}")
  endif()
  file(RELATIVE_PATH TARVIO_${_dir}_FROM_BIN
       /prefix/${TARVIO_INSTALL_BINDIR} /prefix/${TARVIO_INSTALL_${_dir}})
endforeach()
