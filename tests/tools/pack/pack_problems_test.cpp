// A description with several mistakes is refused with all of them in one run, each with
// its line, key and fix: unknown keys with the key meant, keys in the wrong part, texts
// that break their screens, syntax errors in the builder's words, and the files of the
// disks that read well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "tools/pack/description.h"

namespace {

using testsupport::TempDir;

struct Case {
  const char* name;
  std::string text;
  // Each problem: "LINE: KEY: start of the reason" after "FILE:", in the file's order.
  std::vector<std::string> expected;
};

// Makes the directory that kDisk names in Files, so a disk taken from kDisk has no problem of its
// own until a test adds one. GoogleTest builds a new fixture for each test, so files written by
// one are not seen by another.
class PackProblems : public testing::Test {
 protected:
  void SetUp() override { dir_.MakeDir("files"); }

  // Writes the text as dist.toml, reads it, and compares the problems one by one with the expected
  // beginnings. The file is overwritten by each call, so cases can share the directory.
  void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.WriteFile("dist.toml", c.text);
    pack::Description description;
    std::vector<std::string> problems;
    EXPECT_FALSE(pack::ReadDescription(path, description, problems));
    // The counts must agree before the loop indexes both lists by the same number. ASSERT leaves
    // only this function, so the caller's remaining cases still run.
    ASSERT_EQ(problems.size(), c.expected.size()) << pack::JoinProblems(problems);
    // Only the beginning of each problem is compared, so an expected text may stop before the end
    // of a long message.
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_EQ(problems[i].rfind(path + ":" + c.expected[i], 0), 0u) << problems[i];
  }
  TempDir dir_{"pack-problems"};
};

const std::string kDisk = "[[Disk]]\nFileName = \"DISK1.EXE\"\nFiles = \"files\"\n";

TEST_F(PackProblems, EveryMistakeIsToldWithItsFix) {
  const Case cases[] = {
      {"three mistakes in header and disk",
       "ExeName = \"SETUP\"\n"        // 1
       "Verison = \"1.0\"\n"          // 2
       "HDDCopy = \"yes\"\n"          // 3
       "[[Disk]]\n"                   // 4
       "FileName = \"DISK1.EXEC\"\n"  // 5
       "Bootabel = true\n"            // 6
       "Files = \"files\"\n",         // 7
       {"2: Verison: unknown key; did you mean Version?",
        "3: HDDCopy: true or false is expected, found a string",
        "5: Disk 1 FileName: \"DISK1.EXEC\" is not a valid 8.3 file name",
        "6: Disk 1 Bootabel: unknown key; did you mean Bootable?"}},
      {"a key in the wrong part",
       "ExeName = \"SETUP\"\nFiles = \"files\"\n" + kDisk + "ReadmeFile = \"README.TXT\"\n",
       {"2: Files: unknown key in the header; Files is a key of a disk: move it into its "
        "[[Disk]] table",
        "6: Disk 1 ReadmeFile: unknown key in a [[Disk]] table; ReadmeFile is a header key: "
        "move it above the first [[Disk]]"}},
      {"a key in another case, and nothing near",
       "exename = \"SETUP\"\nColour = \"blue\"\n",
       {"1: exename: unknown key; did you mean ExeName?",
        "1: ExeName: missing: the name of the distribution program (such as ExeName =",
        "2: Colour: unknown key; the header takes ExeName, Version, ProductTitle,"}},
      {"a FileName refused for its text is told once",
       "ExeName = \"SETUP\"\n[[Disk]]\nFileName = \"\u20ac.EXE\"\nFiles = \"files\"\n",
       {"3: Disk 1 FileName: the character U+20AC has no code page 437 form"}},
      {"one bracket for the disk",
       "ExeName = \"SETUP\"\n[Disk]\nFiles = \"files\"\n",
       {"2: Disk: [[Disk]] tables are expected, found a table; write [[Disk]] with two brackets"}},
      {"every disk, every text that breaks its screen",
       "ExeName = \"SETUP\"\nLongDescription = \"" + std::string(69, 'd') + "\"\nReadmeFile = \"" +
           std::string(26, 'r') +
           "\"\n[[Disk]]\nFiles = \"files\"\n[[Disk]]\nFileName = \"NUL\"\nPayload = \"none\"\n",
       {"2: LongDescription: the data set box would not fit",
        "3: ReadmeFile: the message that points to it on disk #1 would not fit",
        "4: Disk 1 FileName: missing: the name the payload is written under (such as FileName = "
        "\"DISK1.EXE\")",
        "7: Disk 2 FileName: \"NUL\" names a DOS device",
        "8: Disk 2 Payload: " + (dir_ / "none") + ": no such file"}},
  };
  for (const Case& c : cases) Expect(c);
}

// A file that is no TOML has that one problem, with its line and column and what the
// description takes there, in the builder's words.
TEST_F(PackProblems, SyntaxErrorsInTheBuildersWords) {
  // Here the line is followed by a column counted from 1, not by a key. The column is where
  // reading fails, which may be inside the value: in Version = 1.0.0 it is 14, the second dot, and
  // in HDDCopy = truee it is 15, the extra letter. Several texts also lack a disk, but the syntax
  // error is the one problem told.
  const Case cases[] = {
      {"no equals sign",
       "ExeName \"SETUP\"\n",
       {"1:9: syntax: a key is followed by = and its value, such as ExeName = \"SETUP\""}},
      {"a text not closed",
       "ExeName = \"SETUP\nVersion = \"1\"\n",
       {"1:17: syntax: the text is not closed: end it on the same line with the quote"}},
      {"a text not closed at the end",
       "ExeName = \"\"\"SETUP\n",
       {"1:20: syntax: the text is not closed"}},
      {"a key twice",
       "ExeName = \"A\"\n" + kDisk + "FileName = \"B.EXE\"\n",
       {"5:12: syntax: FileName is given twice; give each key once"}},
      {"a word without quotes",
       "ExeName = SETUP\n",
       {"1:11: syntax: the value is not one the description takes: texts go in quotes"}},
      {"a version without quotes",
       "ExeName = \"A\"\nVersion = 1.0.0\n",
       {"2:14: syntax: the value starts like a number or a date but is none: a text goes in "
        "quotes, such as Version = \"1.0.0\""}},
      {"True for true",
       "ExeName = \"A\"\nHDDCopy = True\n",
       {"2:11: syntax: true and false are written in lower case, alone"}},
      {"truee",
       "ExeName = \"A\"\nHDDCopy = truee\n",
       {"2:15: syntax: true and false are written in lower case, alone"}},
      {"yes for true",
       "ExeName = \"A\"\nHDDCopy = yes\n",
       {"2:11: syntax: the value is not one the description takes"}},
      {"a backslash in double quotes",
       "ExeName = \"A\"\nDftDstPath = \"C:\\SOFT\"\n",
       {"2:18: syntax: a backslash in double quotes starts an escape: write \\\\ for a "
        "backslash, or put the text in single quotes"}},
      {"a header not closed",
       "ExeName = \"A\"\n[[Disk]\n",
       {"2:8: syntax: a table header is [[Disk]] on a line of its own"}},
      {"two values",
       "ExeName = \"A\" \"B\"\n",
       {"1:15: syntax: a key takes one value: put the whole text in one pair of quotes"}},
      {"a line of its own", "= \"A\"\n", {"1:1: syntax: this line is not one the description"}},
  };
  for (const Case& c : cases) Expect(c);
}

// Uses the overload that gives a single error string. At first the directory holds only the files
// directory made by SetUp, so the message has no file to suggest and is compared whole.
TEST_F(PackProblems, ADirectoryIsNoDescription) {
  pack::Description description;
  std::string error;
  EXPECT_FALSE(pack::ReadDescription(dir_.path(), description, error));
  EXPECT_EQ(error, dir_.path() +
                       ": is a directory, not a description; give the description "
                       "file (quenby-pack DESCRIPTION.toml -o OUTPUT)");
  // With one description in it, that is the one meant.
  const std::string toml = dir_.WriteFile("dist.toml", "ExeName = \"A\"\n");
  EXPECT_FALSE(pack::ReadDescription(dir_.path(), description, error));
  EXPECT_NE(error.find("; did you mean " + toml + "?"), std::string::npos) << error;
}

// The builder adds the files' problems of the disks that read well to the description's,
// and the program lists them all, one a line, and writes nothing.
TEST_F(PackProblems, TheBuildListsTheFilesProblemsTooAndWritesNothing) {
  // Both disks below take their files from this directory, yet the first run expects no word of
  // it: disk 1 has a wrong Bootable and disk 2 repeats a FileName, so neither reads well enough
  // for its files to be checked.
  dir_.MakeDir("files/A.B.C");  // not an 8.3 name
  const std::string path = dir_.WriteFile(
      "dist.toml", "ExeName = \"SETUP\"\nVerison = \"1\"\n" + kDisk + "Bootable = 1\n" + kDisk);
  const std::string output = dir_ / "OUT.EXE";
  const testsupport::ProgramRun run =
      testsupport::RunProgram({testsupport::BinDir() + "/quenby-pack", path, "-o", output},
                              testsupport::RunOptions{.output = testsupport::Sink::kCapture,
                                                      .errors = testsupport::Sink::kCapture});
  EXPECT_EQ(run.status, 1);
  const std::string expected[] = {
      "quenby-pack: " + path + ":2: Verison: unknown key; did you mean Version?\n",
      "quenby-pack: " + path + ":6: Disk 1 Bootable: true or false is expected",
      "quenby-pack: " + path + ":8: Disk 2 FileName: \"DISK1.EXE\" is also the FileName of disk 1",
      "quenby-pack: 3 problems; nothing was written\n",
  };
  // The search moves past each text it finds, so the problems must appear in this order with the
  // total last. A text that isn't found leaves the position alone, and the later ones are still
  // looked for.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = run.err.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << run.err;
    if (found != std::string::npos) at = found + line.size();
  }
  EXPECT_FALSE(std::filesystem::exists(output));

  // A sound disk's files are checked while the header has a problem of its own.
  dir_.WriteFile("dist.toml", "ExeName = \"SETUP\"\nVerison = \"1\"\n" + kDisk);
  // The values are given by position, so they must keep the order of the fields in BuildOptions:
  // description, output, runtime, stub.
  pack::BuildOptions options{path, output, testsupport::RuntimePath(), testsupport::StubPath()};
  std::string error;
  EXPECT_FALSE(pack::BuildProgram(options, error));
  const std::size_t newline = error.find('\n');
  // Without a newline the position would be npos, and newline + 1 below would wrap round to 0.
  ASSERT_NE(newline, std::string::npos) << error;
  EXPECT_EQ(error.rfind(path + ":2: Verison: unknown key", 0), 0u) << error;
  EXPECT_EQ(error.find(path + ":5: Disk 1", newline), newline + 1) << error;
  EXPECT_NE(error.find("A.B.C", newline), std::string::npos) << error;
  // Neither the program's run nor this call may have left an output, as both were given the same
  // path.
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
