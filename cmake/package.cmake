# What the installation adds to the programs, and the Debian package made of it all
# (included from install.cmake):
# - manual pages in share/man/man1, written at build time from each program's --help
#   (cmake/man_page.cmake), so that page and help never disagree; a program without a
#   --help of its own gets none;
# - bash completion for quenby-pack in share/bash-completion/completions;
# - `cpack -G DEB` (or `cpack --config CPackConfig.cmake`): dervanto_VERSION_ARCH.deb.

# Manual pages. A cross build runs the programs through its emulator; without one it
# makes no pages.
set(dervanto_man_dir ${CMAKE_BINARY_DIR}/man)
set(dervanto_man_pages "")
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(dervanto_man_summary_quenby "the distribution program: installs software from its diskettes")
  set(dervanto_man_summary_quenby-pack "builds, inspects, verifies, extracts, images and previews distribution programs")
  set(dervanto_man_summary_quenby-sfx "the self-extracting payload of a distribution's disk")
  set(dervanto_man_summary_FORMAT.COM "formats a 1.44 Mb diskette or diskette image")
  set(dervanto_man_commands_quenby-pack inspect verify extract images preview)
  foreach(program quenby quenby-pack quenby-sfx FORMAT.COM)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(see_also quenby quenby-pack quenby-sfx FORMAT.COM)
    list(REMOVE_ITEM see_also ${program})
    string(REPLACE ";" "," see_also "${see_also}")
    string(REPLACE ";" "," commands "${dervanto_man_commands_${program}}")
    set(page ${dervanto_man_dir}/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dervanto_man_dir}
      COMMAND ${CMAKE_COMMAND}
        "-DPROGRAM=$<TARGET_FILE:${program}>" "-DNAME=${program}"
        "-DSUMMARY=${dervanto_man_summary_${program}}" "-DVERSION=${PROJECT_VERSION}"
        "-DCOMMANDS=${commands}" "-DSEE_ALSO=${see_also}"
        "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DOUTPUT=${page}"
        -P ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
      DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND dervanto_man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${dervanto_man_pages})
  # Empty pages stand for programs without a --help of their own: left out.
  set(quoted_pages "")
  foreach(page IN LISTS dervanto_man_pages)
    string(APPEND quoted_pages " \"${page}\"")
  endforeach()
  install(CODE "
    foreach(page ${quoted_pages})
      file(SIZE \"\${page}\" size)
      if(size GREATER 0)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
          TYPE FILE FILES \"\${page}\")
      endif()
    endforeach()")
endif()

install(FILES ${CMAKE_SOURCE_DIR}/tools/pack/quenby-pack.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME quenby-pack)

# The package. The runtime, the stub and FORMAT.COM are static; quenby-pack's libraries
# are found by dpkg-shlibdeps where it is installed (dpkg-dev), else named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dervanto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "distribution programs for software on diskettes, and their builder")
set(CPACK_PACKAGE_DESCRIPTION
  "Dervanto builds and runs self-contained software distribution programs for Linux\nterminals: quenby-pack makes one from a description of its disks, quenby runs it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dervanto developers <dervanto@example.invalid>")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped as Debian ships programs; gzip, which dpkg of every release reads, and quickly.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# A cross build is packaged for the machine it builds for, not for the one it runs on.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
find_program(DERVANTO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DERVANTO_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 | libarchive13t64, libdeflate0, zlib1g, libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
