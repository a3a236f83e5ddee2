// The path utilities: the text functions by their tables, and existence, contents, drive
// answers and directory creation on a temporary drive C.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "paths/path_utils.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace paths;
using testsupport::EnvScope;
using testsupport::TempDir;

TEST(PathTextTest, ParentDir) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\A\\B", "C:\\A"},
      {"C:\\A", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"C:A\\B", "C:A"},
      {"C:\\A\\B\\", "C:\\"},
      {"\\A\\B", "\\A"},
      {"\\A", ""},
      {"A\\B", "A"},
      {"A", ""},
      {"", ""},
      {"C:\\A/B", "C:\\"},  // only the backslash separates here
  };
  for (const Case& c : cases) EXPECT_EQ(ParentDir(c.path), c.parent) << c.path;
}

TEST(PathTextTest, JoinPath) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\DEST", "SUB", "C:\\DEST\\SUB"},
      {"C:\\DEST\\", "SUB", "C:\\DEST\\SUB"},
      {"C:", "X.EXE", "C:X.EXE"},
      {"C:\\DEST", "SUB\\DIR", "C:\\DEST\\DIR"},
      {"C:\\DEST", "D:\\X\\Y.TXT", "C:\\DEST\\Y.TXT"},
      {"C:\\DEST", "D:Y.TXT", "C:\\DEST\\Y.TXT"},
      {"C:\\DEST", "A/B/C.EXE", "C:\\DEST\\C.EXE"},  // the forward slash counts in names
      {"", "A\\B", "A\\B"},
      {"C:\\DEST", "", "C:\\DEST"},
      {"C:\\~TMP0000", "DISK1.EXE", "C:\\~TMP0000\\DISK1.EXE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinPath(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
}

TEST(PathTextTest, PathDepth) {
  struct Case {
    const char* path;
    int depth;
  } cases[] = {
      {"C:\\", 0},
      {"C:", 0},
      {"C:\\A", 1},
      {"C:\\A\\B\\C\\D\\E", 5},
      {"C:\\A\\B\\C\\D\\E\\F", 6},
      {"C:\\A\\B\\", 1},
      {"\\A\\B", 1},
      {"A\\B", 1},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PathDepth(c.path), c.depth) << c.path;
}

TEST(PathTextTest, DriveRespondsNeedsALeadingLetter) {
  for (const char* path : {"1:\\X", "\\SOFT", "/soft", ":"})
    EXPECT_EQ(DriveResponds(path), -1) << path;
  EXPECT_EQ(DriveResponds(""), 0);
}

// Drive C over a fresh directory; D: unmapped; A: a slot without a diskette.
class PathOnDriveTest : public ::testing::Test {
 protected:
  TempDir root_{"pathutils"};
  EnvScope drive_c_{"DERVANTO_DRIVE_C", root_.path()};
  EnvScope drive_d_{"DERVANTO_DRIVE_D", std::nullopt};
  EnvScope drive_a_{"DERVANTO_DRIVE_A", root_ / "absent-A.img"};
  EnvScope current_{"DERVANTO_CURRENT_DRIVE", std::nullopt};

  bool IsDir(const std::string& relative) {
    struct stat st;
    return ::stat((root_ / relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

TEST_F(PathOnDriveTest, DriveRespondsByTheFirstLetter) {
  EXPECT_EQ(DriveResponds("C:\\"), 1);
  EXPECT_EQ(DriveResponds("c"), 1);
  EXPECT_EQ(DriveResponds("d:\\x"), 0);  // unit 0x81: nothing mapped
  EXPECT_EQ(DriveResponds("A:\\"), 0);   // the slot holds no diskette
  TempDir d{"driveD"};
  EnvScope mapped{"DERVANTO_DRIVE_D", d.path()};
  EXPECT_EQ(DriveResponds("d:\\x"), 1);
  EXPECT_EQ(DriveResponds("D"), 1);
}

TEST_F(PathOnDriveTest, PathExistsAndFindFile) {
  root_.WriteFile("Dest/INSTALL.EXE", "x", 0444);
  EXPECT_EQ(PathExists(""), 1);
  EXPECT_EQ(PathExists("C:"), 1);
  EXPECT_EQ(PathExists("D:"), 0);
  EXPECT_EQ(PathExists("C:\\"), 1);
  EXPECT_EQ(PathExists("C:\\DEST"), 1);
  EXPECT_EQ(PathExists("c:\\dest\\install.exe"), 1);  // read-only files count
  EXPECT_EQ(PathExists("C:\\NOPE"), 0);

  EXPECT_EQ(FindFile("C:\\DEST", "INSTALL.EXE"), "C:\\DEST\\INSTALL.EXE");
  EXPECT_EQ(FindFile("C:\\DEST", "SUB\\INSTALL.EXE"), "C:\\DEST\\INSTALL.EXE");
  EXPECT_EQ(FindFile("C:\\DEST", "README.TXT"), "");
  EXPECT_EQ(FindFile("D:\\DEST", "INSTALL.EXE"), "");
  EXPECT_EQ(FindFile("\\DEST", "INSTALL.EXE"), "\\DEST\\INSTALL.EXE");  // -1 counts as responding
}

TEST_F(PathOnDriveTest, AnyMatchSeesHiddenFilesAndSubDirectories) {
  root_.MakeDir("Empty");
  root_.WriteFile("Hidden/.secret", "");
  root_.MakeDir("OnlyDir/Sub");
  root_.WriteFile("~TMP0000/DISK1.EXE", "p");
  EXPECT_EQ(AnyMatch("C:\\EMPTY", "*.*"), 0);
  EXPECT_EQ(AnyMatch("C:\\HIDDEN", "*.*"), 1);
  EXPECT_EQ(AnyMatch("C:\\ONLYDIR", "*.*"), 1);
  EXPECT_EQ(AnyMatch("C:\\MISSING", "*.*"), 0);
  // With an empty directory: whether that one file is there.
  EXPECT_EQ(AnyMatch("C:\\~TMP0000\\DISK1.EXE", ""), 1);
  EXPECT_EQ(AnyMatch("", "C:\\~TMP0000\\DISK2.EXE"), 0);
}

TEST_F(PathOnDriveTest, MakePathCreatesMissingParents) {
  EXPECT_EQ(MakePath("C:\\NEW\\SUB"), 1);
  EXPECT_TRUE(IsDir("NEW/SUB"));
  EXPECT_EQ(MakePath("C:\\NEW\\SUB"), 0);  // exists already
  EXPECT_EQ(MakePath("c:\\new\\sub\\deeper\\still"), 1);
  EXPECT_TRUE(IsDir("NEW/SUB/deeper/still"));
  EXPECT_EQ(MakePath(""), 1);
}

TEST_F(PathOnDriveTest, MakePathRefusals) {
  // The parent of C:\A\B\ is C:\, so C:\A is not made first and B cannot be.
  EXPECT_EQ(MakePath("C:\\A\\B\\"), 0);
  EXPECT_FALSE(IsDir("A"));
  EXPECT_EQ(MakePath("D:\\SOFT"), 0);            // the drive does not respond
  EXPECT_EQ(MakePath("C:\\..\\..\\ESCAPE"), 1);  // ".." stops at the drive's root
  EXPECT_TRUE(IsDir("ESCAPE"));
}

TEST_F(PathOnDriveTest, MakePathOnAFloppySlotEndsWithoutRecursingForEver) {
  // A slot with an image answers the status request, yet its root is no host directory.
  root_.WriteFile("A.img", std::string(1474560, '\0'));
  EnvScope slot{"DERVANTO_DRIVE_A", root_ / "A.img"};
  EXPECT_EQ(MakePath("A:\\SOFT\\SUB"), 0);
}

}  // namespace
