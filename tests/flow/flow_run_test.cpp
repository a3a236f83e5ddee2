// The run as a whole on the headless console: from the data file through notice,
// agreement and menu to the exit routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/quenby.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"

namespace {

using flowtest::Key;
using testsupport::EnvScope;
using testsupport::TempDir;

// Tells on standard error, when the exit routine ends the console, what the run showed
// and whether drive C: was left as it was found (empty).
class RunDevice : public flowtest::RecordingDevice {
 public:
  explicit RunDevice(std::string drive) : drive_(std::move(drive)) {}
  void Shutdown() override {
    std::fprintf(stderr, "error=%d delivery=%d removing=%d drive-empty=%d\n",
                 Shown("Unable to extract data files."),
                 Shown("The destination floppy disk drive") || Shown("Enter full path of location"),
                 Shown("Removing temporary files. Please wait..."),
                 std::filesystem::is_empty(drive_));
  }

 private:
  std::string drive_;
};

// Notice, the four agreement pages and the acceptance word.
std::vector<int> ToTheMenu() {
  std::vector<int> keys = {termcodec::kKeyEnter, termcodec::kKeyEnter, termcodec::kKeyEnter,
                           termcodec::kKeyEnter};
  for (char c : std::string("accept")) keys.push_back(Key(c));
  keys.push_back(termcodec::kKeyEnter);
  return keys;
}

TEST(FlowRunDeathTest, FailedUnpackingEndsTheRunWithStatusZero) {
  struct Case {
    const char* name;
    std::vector<int> menu_keys;
  };
  const Case cases[] = {
      {"master diskettes", {termcodec::kKeyEnter}},
      {"hard disk copy", {termcodec::kKeyDown, termcodec::kKeyEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp("flow-run");
    const std::string drive = tmp.MakeDir("c");
    EnvScope drive_c("DERVANTO_DRIVE_C", drive);
    EnvScope current("DERVANTO_CURRENT_DRIVE", "C");
    // The unpacking refuses a payload name that leaves the work directory.
    testsupport::DataFileRecipe recipe;
    testsupport::MakerDisk disk;
    disk.FileName = "..\\ESCAPE.EXE";
    disk.payload = {1, 2, 3};
    recipe.disks = {disk};
    const std::string program = tmp / "PROGRAM";
    std::string error;
    ASSERT_TRUE(testsupport::WriteProgramFile(program, recipe, error)) << error;

    EXPECT_EXIT(
        {
          RunDevice device(drive);
          for (int key : ToTheMenu()) device.PushKey(key);
          for (int key : c.menu_keys) device.PushKey(key);
          device.PushKey(termcodec::kKeyEnter);  // closes the error report
          quenby::RunFlow(program);
        },
        testing::ExitedWithCode(0), "error=1 delivery=0 removing=1 drive-empty=1");
  }
}

}  // namespace
