# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch folder and checks that the programs and
# everything a desktop needs to show and open Varnelo are there.
# Run with -DBUILD_DIR=... -DSCRATCH=...
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${SCRATCH}/usr"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file
    bin/varnelo
    bin/varnelo-cli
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
file(REMOVE_RECURSE "${SCRATCH}")
