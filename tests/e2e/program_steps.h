// What the end-to-end tests of the distribution program share: test content, the
// builder run, the way through the notice and the licence, the work directories left on a
// drive.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace e2e {

inline constexpr const char* kThankYou = "Thank you for using Brantor products.";

// Runs a program with its arguments (no shell): its exit status (-1 when it did not exit)
// and in `output` its standard output, followed by its errors when `with_errors`.
inline int Capture(const std::vector<std::string>& args, std::string& output,
                   bool with_errors = true) {
  const testsupport::ProgramRun run = testsupport::RunProgram(
      args, {"/dev/null", testsupport::Sink::kCapture,
             with_errors ? testsupport::Sink::kWithOutput : testsupport::Sink::kInherit});
  output = run.out + run.failure;
  return run.status;
}

// True when every program of the list is built; `missing` names the first that is not.
// The build makes them all: a test fails without one rather than skipping.
inline bool ProgramsBuilt(std::initializer_list<const char*> programs, std::string& missing) {
  for (const char* program : programs) {
    if (!std::filesystem::exists(pty::BinPath(program))) {
      missing = program;
      return false;
    }
  }
  return true;
}

// Builds `program` with quenby-pack from `description` (written to <tmp>/src/dist.toml,
// next to the disks' folders).
inline void Pack(const testsupport::TempDir& tmp, const std::string& description,
                 const std::string& program) {
  tmp.WriteFile("src/dist.toml", description);
  const testsupport::ProgramRun run =
      testsupport::RunProgram({pty::BinPath("quenby-pack"), tmp / "src/dist.toml", "-o", program});
  ASSERT_EQ(run.status, 0) << run.out << run.failure;
}

// From the notice to the last page of the licence, with the answer field ready for keys.
// The field is drawn only once it waits for keys, after it has dropped any typed ahead:
// waiting for it keeps the first letters from being lost.
inline void ReachLicenceField(pty::PtySession& session) {
  ASSERT_TRUE(session.WaitForText("Press ENTER to continue")) << session.Failure();
  session.SendKey(pty::Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Page 1/4")) << session.Failure();
  for (int page = 2; page <= 4; ++page) {
    session.SendKey(pty::Key::kPgDn);
    ASSERT_TRUE(session.WaitForText("Page " + std::to_string(page) + "/4")) << session.Failure();
  }
  ASSERT_TRUE(session.WaitForText("[      ]")) << session.Failure();
}

// The destination menu waiting for keys: its items are drawn after it has dropped any keys
// typed ahead, while the text above them shows earlier.
inline void WaitForMenu(pty::PtySession& session) {
  ASSERT_TRUE(session.WaitForText("Choose the destination media type.")) << session.Failure();
  ASSERT_TRUE(session.WaitForText("eXit")) << session.Failure();
}

// Through the notice and the licence to the destination menu.
inline void ReachMenu(pty::PtySession& session, const std::string& answer = "accept") {
  ASSERT_NO_FATAL_FAILURE(ReachLicenceField(session));
  session.SendText(answer);
  ASSERT_TRUE(session.WaitForText("[" + answer)) << session.Failure();
  session.SendKey(pty::Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(WaitForMenu(session));
}

// From the menu into a hard disk copy to C:\SOFT, a folder that does not exist yet: the
// path dialog with its default, then Yes to making the folder.
inline void StartCopyIntoNewFolder(pty::PtySession& session) {
  session.SendKey(pty::Key::kDown);
  session.SendKey(pty::Key::kEnter);
  ASSERT_TRUE(session.WaitForText("[C:\\SOFT")) << session.Failure();
  session.SendKey(pty::Key::kEnter);
  ASSERT_TRUE(session.WaitForText("does not exist. Would you like to create it?"))
      << session.Failure();
  session.SendKey(pty::Key::kEnter);
}

// The ~TMPnnnn work directories on the drive at host path `drive`.
inline std::vector<std::string> WorkDirectories(const std::string& drive) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(drive)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("~TMP", 0) == 0) found.push_back(name);
  }
  return found;
}

// Whether the process is gone (or only a zombie waiting for whoever adopted it).
inline bool ProcessEnded(pid_t pid) {
  const auto stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const std::size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

}  // namespace e2e
