# `cmake --install build --prefix /usr/local`: the four programs in bin/ (quenby-pack finds
# the runtime and the stub beside itself; a distribution finds FORMAT.COM through PATH),
# the README, docs/ and the example description in share/doc/dervanto, the manual pages
# and the completion (package.cmake).
include(GNUInstallDirs)
# A program built by a sub-build (the musl stub) is a custom target that names its file.
foreach(program quenby quenby-pack quenby-sfx FORMAT.COM)
  if(NOT TARGET ${program})
    continue()
  endif()
  get_target_property(program_file ${program} DERVANTO_PROGRAM_FILE)
  if(program_file)
    install(PROGRAMS ${program_file} DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
set(dervanto_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/dervanto)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/recipient.md
  DESTINATION ${dervanto_doc_dir})
# The example keeps its modes: its installation script must stay executable.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${dervanto_doc_dir}/examples
  USE_SOURCE_PERMISSIONS)
# The other documents, which the README and the help texts point to.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${dervanto_doc_dir}/docs
  FILES_MATCHING PATTERN "*.md")
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
