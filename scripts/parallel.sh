# Sourced by the scripts: how many jobs a build and a test run use. CMake's and CTest's
# own variables ask for fewer (or more) than the processors this shell may run on, which
# is the default (nproc counts those of the affinity mask, so taskset narrows it too).
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
