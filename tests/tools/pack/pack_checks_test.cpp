// What the builder refuses because the runtime would get it wrong: names the work
// directory cannot hold apart, device names, sub-directories of which only a part would
// be used, default paths the path field cannot take, texts that break their screens (each
// at its limit and one past it), and an installation program the runtime would not find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/payload_writer.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/description.h"
#include "tools/pack/install_file_check.h"

namespace {

using testsupport::TempDir;

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The description's first two lines; a case's own header keys follow on line 3.
constexpr const char kBase[] =
    "ExeName = \"abcd1234\"\n"  // 1
    "LangCode = \"US\"\n";      // 2

struct Case {
  const char* name;
  std::string text;      // after kBase
  std::string expected;  // "LINE: KEY: start of the reason" after "FILE:", or empty when accepted
};

class PackChecks : public testing::Test {
 protected:
  void SetUp() override { dir_.MakeDir("files"); }

  void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.WriteFile("dist.toml", kBase + c.text);
    pack::Description description;
    std::string error;
    const bool ok = pack::ReadDescription(path, description, error);
    if (c.expected.empty()) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error.rfind(path + ":" + c.expected, 0), 0u) << error;
    }
  }
  TempDir dir_{"pack-checks"};
};

std::string Disk(const std::string& file_name, const std::string& more = "") {
  return "[[Disk]]\nFileName = \"" + file_name + "\"\n" + more + "Files = \"files\"\n";
}

TEST_F(PackChecks, FileNamesTheWorkDirectoryCanHoldApart) {
  const Case cases[] = {
      {"device", Disk("NUL"), "4: Disk 1 FileName: \"NUL\" names a DOS device"},
      {"device with extension, lower case", Disk("con.exe"),
       "4: Disk 1 FileName: \"con.exe\" names a DOS device"},
      {"clock", Disk("CLOCK$.EXE"), "4: Disk 1 FileName: \"CLOCK$.EXE\" names a DOS device"},
      {"last serial port", Disk("COM4.EXE"), "4: Disk 1 FileName: \"COM4.EXE\" names a DOS device"},
      {"last printer", Disk("lpt3"), "4: Disk 1 FileName: \"lpt3\" names a DOS device"},
      {"aux", Disk("AUX.TXT"), "4: Disk 1 FileName: \"AUX.TXT\" names a DOS device"},
      {"no such ports", Disk("COM5.EXE") + Disk("LPT4.EXE") + Disk("LPT0.EXE"), ""},
      {"names that start like devices", Disk("NULL.EXE") + Disk("CONFIG.SYS") + Disk("CON1.EXE"),
       ""},
      {"same name in another case", Disk("DISK1.EXE") + Disk("DISK2.EXE") + Disk("disk1.exe"),
       "10: Disk 3 FileName: \"disk1.exe\" is also the FileName of disk 1 (line 4)"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(PackChecks, SubDirectoriesAreOneWholeName) {
  const Case cases[] = {
      {"dot", Disk("D.EXE", "DstSubDir = \".\"\n"),
       "5: Disk 1 DstSubDir: \".\" is not a sub-directory"},
      {"dot dot", Disk("D.EXE", "DstSubDir = \"..\"\n"),
       "5: Disk 1 DstSubDir: \"..\" is not a sub-directory"},
      {"backslash", Disk("D.EXE", "DstSubDir = 'A\\B'\n"),
       "5: Disk 1 DstSubDir: \"A\\B\" holds a separator or a drive: only its last component \"B\""},
      {"slash", Disk("D.EXE", "DstSubDir = \"A/B\"\n"),
       "5: Disk 1 DstSubDir: \"A/B\" holds a separator"},
      {"drive", Disk("D.EXE", "DstSubDir = \"C:X\"\n"),
       "5: Disk 1 DstSubDir: \"C:X\" holds a separator or a drive"},
      {"a name, or none",
       Disk("D.EXE", "DstSubDir = \"SUB\"\n") + Disk("E.EXE", "DstSubDir = \"\"\n"), ""},
  };
  for (const Case& c : cases) Expect(c);
}

TEST_F(PackChecks, DefaultPathsThePathFieldTakes) {
  const std::string longest = "C:\\" + Repeat('D', 53);  // 56 characters
  const Case cases[] = {
      {"56 characters", "DftDstPath = '" + longest + "'\n", ""},
      {"57 characters", "DftDstPath = '" + longest + "E'\n",
       "3: DftDstPath: the path is 57 characters long; the path field holds at most 56"},
      {"no drive", "DftDstPath = '\\SOFT'\n",
       "3: DftDstPath: \"\\SOFT\" does not start with a drive letter"},
      {"relative", "DftDstPath = 'SOFT'\n",
       "3: DftDstPath: \"SOFT\" does not start with a drive letter"},
      {"floppy", "DftDstPath = 'a:\\SOFT'\n", "3: DftDstPath: \"a:\\SOFT\" is on a floppy drive"},
      {"other hard disk, lower case", "DftDstPath = 'd:\\x'\n", ""},
      {"empty", "DftDstPath = ''\n", ""},
  };
  for (const Case& c : cases) Expect(c);
}

// Each limit follows from the screens' layout: a window must stay inside the full
// screen's border, so its longest line holds at most 68 characters.
TEST_F(PackChecks, TextsThatFitTheirScreensAtTheLimitAndOnePast) {
  auto text = [](const char* key, std::size_t n) {
    return std::string(key) + " = \"" + Repeat('x', n) + "\"\n";
  };
  const std::string hdd = "HDDCopy = true\n";
  const std::string in_sub = Disk("D.EXE", "DstSubDir = \"SUBDIR12\"\n");
  const Case cases[] = {
      {"description 68", text("LongDescription", 68), ""},
      {"description 69", text("LongDescription", 69),
       "3: LongDescription: the data set box would not fit inside the screen frame (its lines "
       "would wrap); at most 68 characters fit here"},
      // "Version %-16s" + 28 blanks + "Language: US": 48 + the version.
      {"version 20", text("Version", 20), ""},
      {"version 21", text("Version", 21), "3: Version: the data set box would not fit"},
      {"readme on disk 25", text("ReadmeFile", 25), ""},
      {"readme on disk 26", text("ReadmeFile", 26),
       "3: ReadmeFile: the message that points to it on disk #1 would not fit inside the screen "
       "frame (its lines would wrap); at most 25 characters fit here"},
      // "Please read the file \"%s\" located in %s ": 36 + the two names.
      {"readme in a sub-directory 24", hdd + text("ReadmeFile", 24) + in_sub, ""},
      {"readme in a sub-directory 25", hdd + text("ReadmeFile", 25) + in_sub,
       "4: ReadmeFile: the message that points to it in disk 1's DstSubDir \"SUBDIR12\" would not "
       "fit inside the screen frame (its lines would wrap); at most 24"},
      {"no hard disk copy, no such message", text("ReadmeFile", 25) + in_sub, ""},
      // The label window's widest fixed line is 53 characters; its two free lines, each
      // alone on its line, hold 68 like any other window.
      {"copyright line 68", text("CopyrightLine", 68) + Disk("D.EXE"), ""},
      {"copyright line 69", text("CopyrightLine", 69) + Disk("D.EXE"),
       "3: CopyrightLine: the diskette label window would not fit inside the screen frame (its "
       "lines would wrap); at most 68 characters fit here"},
      {"copyright line 73, the field's longest", text("CopyrightLine", 73) + Disk("D.EXE"),
       "3: CopyrightLine: the diskette label window would not fit"},
      {"label note 68", text("LabelNote", 68) + Disk("D.EXE"), ""},
      {"label note 69", text("LabelNote", 69) + Disk("D.EXE"),
       "3: LabelNote: the diskette label window would not fit inside the screen frame (its "
       "lines would wrap); at most 68 characters fit here"},
      {"label note 146, the field's longest", text("LabelNote", 146) + Disk("D.EXE"),
       "3: LabelNote: the diskette label window would not fit"},
      {"no disk, no label window", text("LabelNote", 146), ""},
  };
  for (const Case& c : cases) Expect(c);
}

// ExeName, which the table's base already gives: the notice's longest line is
// "that \"%s.EXE\" is copied whole and unchanged and", 45 characters and the name.
TEST_F(PackChecks, ExeNameAtTheNoticeLimitAndOnePast) {
  for (const std::size_t n : {23u, 24u}) {
    SCOPED_TRACE(n);
    const std::string path = dir_.WriteFile("dist.toml", "ExeName = \"" + Repeat('n', n) + "\"\n");
    pack::Description description;
    std::string error;
    const bool ok = pack::ReadDescription(path, description, error);
    if (n == 23) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, path +
                           ":1: ExeName: the notice screen's text would not fit inside the screen "
                           "frame (its lines would wrap); at most 23 characters fit here");
    }
  }
}

// The installation program is looked for where the runtime looks: the last component of
// InstallFile, at the top of the directory that receives disk 1, case ignored. For Windows
// it is a program by its extension, not by its mode.
TEST_F(PackChecks, InstallFileWhereTheRuntimeLooksForIt) {
  dir_.WriteFile("d1/SETUP.EXE", "#!/bin/sh\n", 0755);
  dir_.WriteFile("d1/README.TXT", "text\n", 0644);
  dir_.WriteFile("d1/INSTALL.BAT", "@echo off\r\n", 0644);
  dir_.WriteFile("d1/SETUP.SH", "#!/bin/sh\n", 0755);
  dir_.WriteFile("d1/SUB/INNER.EXE", "#!/bin/sh\n", 0755);
  dir_.MakeDir("d1/TOOLS");
  dir_.WriteFile("d2/SECOND.EXE", "#!/bin/sh\n", 0755);
  std::string error;
  const std::string listed = dir_ / "LISTED.EXE";
  ASSERT_TRUE(payload::WritePayload(testsupport::StubPath(), dir_ / "d1", listed, error)) << error;
  dir_.WriteFile("opaque.bin", "#!/bin/sh\nexit 0\n", 0755);

  auto files = [](const char* dir, const char* sub = "") {
    return std::string("[[Disk]]\nFileName = \"D") + dir + ".EXE\"\nDstSubDir = \"" + sub +
           "\"\nFiles = \"" + dir + "\"\n";
  };
  const std::string payload = "[[Disk]]\nFileName = \"P.EXE\"\nPayload = \"LISTED.EXE\"\n";
  const std::string opaque = "[[Disk]]\nFileName = \"O.EXE\"\nPayload = \"opaque.bin\"\n";
  struct InstallCase {
    const char* name;
    const char* install;
    std::string disks;
    const char* refused;  // the start of the reason, or nullptr
    const char* refused_on_windows;
  };
  const InstallCase cases[] = {
      {"at the top, other case", "setup.exe", files("d1"), nullptr, nullptr},
      {"only in a sub-directory", "SUB\\INNER.EXE", files("d1"),
       "\"INNER.EXE\" is not at the top of the files of disk 1, which go to the destination",
       "\"INNER.EXE\" is not at the top"},
      {"not executable", "README.TXT", files("d1"), "\"README.TXT\" in ",
       "\"README.TXT\" is not a program Windows starts"},
      {"a batch file without the execute bit", "INSTALL.BAT", files("d1"), "\"INSTALL.BAT\" in ",
       nullptr},
      {"a script Windows does not start", "SETUP.SH", files("d1"), nullptr,
       "\"SETUP.SH\" is not a program Windows starts"},
      {"a directory", "TOOLS", files("d1"), "\"TOOLS\" in disk 1's files is a directory",
       "\"TOOLS\" is not a program Windows starts"},
      {"ends in a separator", "SETUP\\", files("d1"), "\"SETUP\\\" names no file",
       "\"SETUP\\\" names no file"},
      {"on another disk in the same directory", "SECOND.EXE",
       files("d1", "APP") + files("d2", "app"), nullptr, nullptr},
      {"on another disk elsewhere", "SECOND.EXE", files("d1", "APP") + files("d2", "DOC"),
       "\"SECOND.EXE\" is not at the top of the files of disk 1, which go to the destination's "
       "\"APP\"",
       "\"SECOND.EXE\" is not at the top"},
      {"in a listed payload", "SETUP.EXE", payload, nullptr, nullptr},
      {"not in a listed payload", "OTHER.EXE", payload, "\"OTHER.EXE\" is not at the top",
       "\"OTHER.EXE\" is not at the top"},
      {"a payload that cannot be listed is trusted", "OTHER.EXE", opaque, nullptr, nullptr},
  };
  for (const InstallCase& c : cases) {
    for (const bool windows : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (windows ? " (windows)" : " (linux)"));
      const std::string path = dir_.WriteFile(
          "dist.toml", std::string(kBase) + "InstallFile = '" + c.install + "'\n" + c.disks);
      pack::Description description;
      ASSERT_TRUE(pack::ReadDescription(path, description, error)) << error;
      const bool ok = pack::CheckInstallFile(description, windows, error);
      const char* refused = windows ? c.refused_on_windows : c.refused;
      if (!refused) {
        EXPECT_TRUE(ok) << error;
      } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.rfind(path + ":3: InstallFile: " + refused, 0), 0u) << error;
      }
    }
  }
}

}  // namespace
