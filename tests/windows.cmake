# The unit tests of the Windows build (included from tests/CMakeLists.txt), run by ctest
# under wine (the toolchain's emulator). The same test sources as on Linux, one program
# per folder; the files below are left out, each for its reason, and the test support is
# the part that needs no POSIX system and no Linux tool (the temporary directories have a
# Windows file of their own). The end-to-end tests of the Windows programs run in the Linux build
# (tests/e2e/wine_*_test.cpp): their terminal is a Linux pseudo-terminal around wine.
find_package(GTest REQUIRED)
include(GoogleTest)
# mingw's GCC 12 takes the standard library's inlined string and vector copies in the
# tests ("text" + std::string, an insert into an empty vector) for overlapping or
# out-of-bounds copies: its known false alarms, which the Linux GCC does not raise there.
add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)

set(windows_left_out
  # The diff writer is the Linux terminal's; its tests check it against libvterm.
  termcodec/terminal_writer_test.cpp
  # Hard links, symbolic links, pipes, POSIX modes, signals or CPU affinity: the POSIX
  # backend's own cases.
  fat12/fat12_test.cpp
  console/standard_output_test.cpp
  datafile/unpack_test.cpp
  platform/directory_handle_test.cpp
  platform/disk_service_test.cpp
  platform/drives_test.cpp
  platform/files_test.cpp
  platform/side_thread_test.cpp
  platform/terminal_signals_test.cpp
  # The POSIX backend's own table of error texts, checked against glibc's strerror.
  platform/error_text_test.cpp
  # Its children are shell scripts, run in forked copies of the test program.
  platform/process_test.cpp
  # Built by Linux programs (the tar writer of the test support, libarchive's, and the
  # builder quenby-pack, which runs on Linux only).
  datafile/payload_scan_test.cpp
  format/format_test.cpp
  payload/payload_packing_test.cpp
  # They check diskette images with mtools and fsck.fat, or start the stub through the
  # POSIX child support; the stub under wine is tested from Linux (tests/e2e_wine).
  diskettes/diskettes_test.cpp
  tools/sfx/sfx_test.cpp
  tools/sfx/sfx_entries_test.cpp
  tools/sfx/sfx_interruption_test.cpp
  tools/sfx/sfx_order_test.cpp)

# Single tests left out of files that are built: their payloads, installation programs or
# children are shell scripts ("#!/bin/sh"), which a Windows program cannot start.
set(windows_left_out_tests "-\
ExtractorTest.*:\
HardDiskCopyTest.CopiesEveryDiskIntoItsSubDirectory:\
HardDiskCopyTest.FailedSecondDiskKeepsTheFieldOpen:\
FlowClosingDeathTest.YesStartsTheInstallationProgramInPlaceOfThisOne")

set(support ${CMAKE_CURRENT_SOURCE_DIR}/support)
add_library(dervanto_test_support STATIC
  ${support}/bin_dir.cpp ${support}/wait_until.cpp ${support}/recording_device.cpp
  ${support}/datafile_maker.cpp ${support}/temp_dir_paths.cpp
  ${support}/windows/temp_dir.cpp)
target_include_directories(dervanto_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dervanto_test_support PUBLIC dervanto_platform_headless dervanto_platform
  dervanto_records GTest::gtest)
target_compile_definitions(dervanto_test_support PUBLIC DERVANTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  DERVANTO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

add_custom_target(unit_tests)
function(dervanto_windows_test_group folder label)
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  list(REMOVE_ITEM sources ${windows_left_out})
  if(NOT sources)
    return()
  endif()
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE dervanto_test_support GTest::gtest_main ${ARGN})
  # Listing the tests starts each program under wine once, at build time; a test
  # program's first start in a new wine prefix takes several seconds.
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 TEST_FILTER ${windows_left_out_tests}
    PROPERTIES ENVIRONMENT "DERVANTO_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" LABELS ${label}
    TIMEOUT 120)
  add_dependencies(unit_tests ${name}_tests)
endfunction()

dervanto_windows_test_group(termcodec unit dervanto_termcodec)
dervanto_windows_test_group(preview unit dervanto_preview)
dervanto_windows_test_group(fat12 unit dervanto_fat12 dervanto_platform)
dervanto_windows_test_group(platform unit dervanto_platform)
dervanto_windows_test_group(console unit dervanto_console)
dervanto_windows_test_group(paths unit dervanto_paths)
dervanto_windows_test_group(datafile unit dervanto_app)
dervanto_windows_test_group(diskettes unit dervanto_app)
dervanto_windows_test_group(harddisk unit dervanto_app)
dervanto_windows_test_group(flow unit dervanto_app)
dervanto_windows_test_group(payload tools dervanto_payload quenby_sfx_lib dervanto_format)
dervanto_windows_test_group(unattended tools dervanto_unattended)
dervanto_windows_test_group(tools/sfx tools dervanto_app quenby_sfx_lib dervanto_format)
foreach(group datafile diskettes harddisk flow payload tools_sfx)
  if(TARGET ${group}_tests)
    add_dependencies(${group}_tests quenby quenby-sfx FORMAT.COM)
  endif()
endforeach()
