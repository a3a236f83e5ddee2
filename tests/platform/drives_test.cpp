// The drive table: letters over host directories, and DOS paths resolved inside a root.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>

#include "platform/dos.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::DriveKind;
using testsupport::EnvScope;
using testsupport::TempDir;

// Drive C over a fresh directory holding Dir/File.Txt; no current-drive override.
class DriveTableTest : public ::testing::Test {
 protected:
  // The entries are made in mixed case, so a DOS path in capitals matches only if the lookup finds
  // the spelling on disk and returns that one.
  DriveTableTest() {
    root_.WriteFile("Dir/File.Txt", "x");
    root_.MakeDir("Dir/Sub");
  }

  // Folds both outcomes into one string, so a table can compare them alike. errno is cleared
  // first, so that a refusal shows the number left by this call and not an older one.
  std::string Resolve(std::string_view dos_path) {
    std::string host;
    errno = 0;
    if (!platform::ResolvePath(dos_path, host))
      return "<refused errno=" + std::to_string(errno) + ">";
    return host;
  }

  // The order matters: drive_c_ takes its value from root_.path(), and members are initialised in
  // the order they are declared.
  TempDir root_{"drives"};
  EnvScope drive_c_{"DERVANTO_DRIVE_C", root_.path()};
  EnvScope current_{"DERVANTO_CURRENT_DRIVE", std::nullopt};
};

// In the path with four "..", the first two stay at the root, Dir is entered, the third returns to
// the root, the fourth stays there, and DIR then finds Dir.
TEST_F(DriveTableTest, ResolvesComponentsCaseInsensitivelyAndNormalises) {
  const std::string r = root_.path();
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\DIR\\FILE.TXT", r + "/Dir/File.Txt"},
      {"c:\\dir\\sub", r + "/Dir/Sub"},
      {"C:/Dir/./File.txt", r + "/Dir/File.Txt"},       // "/" counts as "\", "." dropped
      {"C:\\..\\..\\Dir\\..\\..\\DIR", r + "/Dir"},     // ".." stops at the root
      {"C:\\Dir\\NEW\\Deeper", r + "/Dir/NEW/Deeper"},  // missing parts kept as given
      {"C:\\DIR\\", r + "/Dir"},
      {"C:", r},
      {"C:\\", r},
      {"C:Dir", r + "/Dir"},                   // relative to the root
      {"dir\\file.txt", r + "/Dir/File.Txt"},  // no drive: the current drive
      {"\\Dir", r + "/Dir"},
      {"NUL", "/dev/null"},
      {"c:\\dir\\nul", "/dev/null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.dos), c.host) << c.dos;
}

// Covers a directory link, a file link and a dangling link that lead outside, and one relative
// link that stays inside. Below Out, the existing file and the new name are refused alike.
TEST_F(DriveTableTest, SymbolicLinksMayNotLeaveTheRoot) {
  TempDir outside{"outside"};
  outside.WriteFile("secret", "s");
  ASSERT_EQ(::symlink(outside.path().c_str(), (root_ / "Out").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "secret").c_str(), (root_ / "Dir/Link").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "missing").c_str(), (root_ / "Dangling").c_str()), 0);
  ASSERT_EQ(::symlink("Dir/Sub", (root_ / "Inside").c_str()), 0);

  const std::string refused = "<refused errno=" + std::to_string(ENOENT) + ">";
  EXPECT_EQ(Resolve("C:\\OUT\\SECRET"), refused);
  EXPECT_EQ(Resolve("C:\\Out\\NEWFILE"), refused);
  EXPECT_EQ(Resolve("C:\\DIR\\LINK"), refused);
  EXPECT_EQ(Resolve("C:\\DANGLING"), refused);  // creating it would write outside
  // A link that stays inside resolves to where it really points.
  EXPECT_EQ(Resolve("C:\\INSIDE\\X"), root_.path() + "/Dir/Sub/X");
}

// Q and B are unset, R names a missing directory, and A names an image that was never made. A
// still counts as a floppy slot, yet its paths are refused like those of an absent drive.
TEST_F(DriveTableTest, UnmappedFloppyAndMissingDrivesAreRefused) {
  TempDir other{"driveq"};
  EnvScope no_q{"DERVANTO_DRIVE_Q", std::nullopt};
  EnvScope r_missing{"DERVANTO_DRIVE_R", other / "gone"};
  EnvScope a_slot{"DERVANTO_DRIVE_A", other / "A.img"};
  EnvScope no_b{"DERVANTO_DRIVE_B", std::nullopt};

  EXPECT_EQ(platform::KindOfDrive('q'), DriveKind::kAbsent);
  EXPECT_EQ(platform::KindOfDrive('R'), DriveKind::kAbsent);      // its directory is missing
  EXPECT_EQ(platform::KindOfDrive('a'), DriveKind::kFloppySlot);  // image or not
  EXPECT_EQ(platform::KindOfDrive('B'), DriveKind::kAbsent);
  EXPECT_EQ(platform::KindOfDrive('c'), DriveKind::kDirectory);
  EXPECT_EQ(platform::KindOfDrive('1'), DriveKind::kAbsent);
  EXPECT_EQ(platform::DriveHostPath('A'), other / "A.img");

  const std::string refused = "<refused errno=" + std::to_string(ENOENT) + ">";
  for (const char* path : {"Q:\\X", "R:\\", "A:\\", "1:\\X"})
    EXPECT_EQ(Resolve(path), refused) << path;
}

TEST_F(DriveTableTest, CurrentDriveComesFromTheEnvironment) {
  // Drive numbers count from A as 1, so C is 3 and D is 4. With no override the current drive is
  // C.
  EXPECT_EQ(platform::CurrentDriveNumber(), 3);
  TempDir d{"drived"};
  EnvScope drive_d{"DERVANTO_DRIVE_D", d.path()};
  EnvScope current{"DERVANTO_CURRENT_DRIVE", "d"};
  EXPECT_EQ(platform::CurrentDriveNumber(), 4);
  // A path without a letter follows the override to D, while an explicit "C:" still goes to the
  // fixture's root.
  EXPECT_EQ(Resolve("\\SOFT"), d.path() + "/SOFT");
  EXPECT_EQ(Resolve("C:\\Dir"), root_.path() + "/Dir");
}

// Stands outside the fixture, which would set drive C. Unset, C falls back to the working
// directory, while an unset A is simply absent.
TEST(DriveTableDefaults, DriveCIsTheCurrentDirectory) {
  TempDir cwd{"cwd"};
  cwd.MakeDir("Here");
  EnvScope no_c{"DERVANTO_DRIVE_C", std::nullopt};
  EnvScope no_a{"DERVANTO_DRIVE_A", std::nullopt};
  EnvScope current{"DERVANTO_CURRENT_DRIVE", std::nullopt};
  // Declared after cwd, so this scope ends before the temporary directory's does.
  testsupport::CwdScope in(cwd.path());
  EXPECT_EQ(platform::DriveHostPath('C'), cwd.path());
  EXPECT_EQ(platform::KindOfDrive('A'), DriveKind::kAbsent);
  std::string host;
  ASSERT_TRUE(platform::ResolvePath("c:\\HERE", host));
  EXPECT_EQ(host, cwd.path() + "/Here");
}

}  // namespace
