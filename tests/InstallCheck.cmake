# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch folder and checks that the programs and
# everything a desktop needs to show and open Varnelo are there, and that
# the installed varnelo-cli finds its alignment module.
# Run with -DBUILD_DIR=... -DSCRATCH=... -DCMAKE_INSTALL_LIBDIR=...
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${SCRATCH}/usr"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file
    bin/varnelo
    bin/varnelo-cli
    ${CMAKE_INSTALL_LIBDIR}/varnelo/varnelo-align.so
    share/applications/varnelo.desktop
    share/metainfo/varnelo.metainfo.xml
    share/icons/hicolor/128x128/apps/varnelo.png
    share/icons/hicolor/scalable/apps/varnelo.svg
    share/man/man1/varnelo.1.gz
    share/man/man1/varnelo-cli.1.gz
    share/bash-completion/completions/varnelo-cli)
  if(NOT EXISTS "${SCRATCH}/usr/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${SCRATCH}/usr/bin/varnelo-cli" --align-to /nonexistent.mov /nonexistent.wav
                ERROR_VARIABLE said RESULT_VARIABLE result)
# The module loads, and the reference is what fails.
if(NOT said MATCHES "nonexistent.mov" OR said MATCHES "varnelo-align.so")
  message(FATAL_ERROR "the installed varnelo-cli does not load its alignment module: ${said}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
