// Where the built programs are, for every test group and the benchmarks: DERVANTO_BIN_DIR
// in the environment (ctest sets it), else the build's bin directory compiled in.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

std::string BinDir();
// BinDir() + "/" + program.
std::string BinPath(std::string_view program);
// The built runtime and payload stub.
std::string RuntimePath();
std::string StubPath();

}  // namespace testsupport
