// fsck.fat and mtools run on an image, their output and standard error together.
#include "tests/support/fat_oracles.h"

#include <gtest/gtest.h>

namespace testsupport {

ProgramRun FsckImage(const std::string& image) { return RunProgram({"fsck.fat", "-n", image}); }

void ExpectFsckClean(const std::string& image) {
  const ProgramRun fsck = FsckImage(image);
  EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.failure;
}

std::string MdirImage(const std::string& image, const std::string& directory) {
  return RunProgram({"mdir", "-i", image, directory}).out;
}

ProgramRun MtypeImage(const std::string& image, const std::string& file) {
  return RunProgram({"mtype", "-i", image, "::" + file});
}

}  // namespace testsupport
