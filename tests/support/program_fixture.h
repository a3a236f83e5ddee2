// Fixture pieces for the tests that load a program file and work on drive C: a temporary
// directory whose "c" folder is drive C:, a recording device, and the program file written
// and read as the program does at start-up.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "datafile/datafile.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/recording_device.h"
#include "tests/support/temp_dir.h"

namespace apptest {

// Drive C: in a fresh temporary directory (`tag` names it), no current drive set.
class DriveCTest : public ::testing::Test {
 protected:
  explicit DriveCTest(std::string_view tag) : tmp(tag) {}

  testsupport::TempDir tmp;
  std::string drive_c = tmp.MakeDir("c");
  testsupport::EnvScope drive{"DERVANTO_DRIVE_C", drive_c};
  testsupport::EnvScope current{"DERVANTO_CURRENT_DRIVE", std::nullopt};
  testsupport::RecordingDevice device;
};

// Writes the program file at `path` and reads its data file; the reason when either fails.
inline ::testing::AssertionResult LoadProgram(const std::string& path,
                                              const testsupport::DataFileRecipe& recipe) {
  std::string error;
  if (!testsupport::WriteProgramFile(path, recipe, error)) {
    return ::testing::AssertionFailure() << error;
  }
  const int status = datafile::ReadDataFile(path);
  if (status != 0) {
    return ::testing::AssertionFailure() << path << ": the data file read gave " << status;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace apptest
