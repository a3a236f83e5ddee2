# The part of the test support that needs no test framework: starting children and waiting
# for them, and where the built programs are. The test support, the pseudo-terminal harness
# and the benchmarks all link it; included from tests/ and bench/, made once.
if(NOT TARGET dervanto_test_process)
  add_library(dervanto_test_process STATIC
    ${CMAKE_CURRENT_LIST_DIR}/bin_dir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wait_until.cpp)
  target_include_directories(dervanto_test_process PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(dervanto_test_process PRIVATE
    DERVANTO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endif()
