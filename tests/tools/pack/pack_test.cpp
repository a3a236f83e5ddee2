// The builder: a description becomes the runtime + data file byte for byte; every bad
// description is refused with its file, line and key; inspect finds what the runtime
// does not check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "tools/pack/description.h"
#include "tools/pack/diskette_fit.h"
#include "unattended/examine.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::TempDir;

constexpr const char kHeader[] =
    "ExeName = \"abcd1234\"\n"                 // 1
    "Version = \"abcd12\"\n"                   // 2
    "ProductTitle = \"Brantor Demo\"\n"        // 3
    "LongDescription = \"A demonstration\"\n"  // 4
    "CopyrightLine = \"(C) Brantor\"\n"        // 5
    "DateCode = \"3535\"\n"                    // 6
    "LangCode = \"US\"\n";                     // 7

// Neither reader checks the offset against the size of the buffer, so a caller must know that the
// bytes are there before it asks for them.
std::uint32_t U32(const Bytes& b, std::size_t at) { return records::ReadUint32LE(&b[at]); }
// Reads up to the first zero byte. An equal comparison therefore also proves that the terminator
// follows the text at once, with no stray bytes kept after it.
std::string TextAt(const Bytes& b, std::size_t at) { return reinterpret_cast<const char*>(&b[at]); }

std::string Pack() { return testsupport::BinDir() + "/quenby-pack"; }

// quenby-pack with the arguments: its status and its output, errors included.
testsupport::ProgramRun RunPack(std::vector<std::string> args) {
  // The program path has to come first, since RunProgram gets the whole command line as one list.
  // The list is taken by value, so the caller's own arguments stay as they were.
  args.insert(args.begin(), Pack());
  return testsupport::RunProgram(args);
}

class PackTest : public testing::Test {
 protected:
  // Real runtime and stub of this build, with the output placed in the fixture's own directory.
  // The tests that scan that directory for leftover temporaries rely on the output being written
  // there.
  pack::BuildOptions Options(const std::string& description) {
    pack::BuildOptions o;
    o.description = description;
    o.output = dir_ / "OUT.EXE";
    o.runtime = testsupport::RuntimePath();
    o.stub = testsupport::StubPath();
    return o;
  }
  // The framework makes a new fixture object for each test, so files written by one test are not
  // seen by the next.
  TempDir dir_{"pack"};
};

// Builds one distribution with two kinds of disk, a directory to pack and a ready payload, then
// reads the result back by fixed offsets. Offsets are written as plain numbers and not taken from
// the builder's own code, so a change of layout shows up here as a failure.
TEST_F(PackTest, GoodDescriptionLandsAtTheExactOffsets) {
  dir_.WriteFile("d1/README.TXT", "read me\n");
  dir_.WriteFile("d1/SUB/SETUP.BAT", "@echo off\n");
  // A plain script and not something the packer made. It must be stored as it is, and inspect must
  // still pass the whole file while saying that this payload is not a packed one.
  const std::string ready = dir_.WriteFile("ready.bin", "#!/bin/sh\nexit 0\n", 0755);
  // The escapes pass through two readers. C++ turns the DftDstPath line into a TOML multi-line
  // text holding C:\\D, a backslash at the line end, and an indented MÉO. TOML then makes one
  // backslash of the pair and drops the line break with the indent, which leaves C:\DMÉO. The last
  // step to code page 437 stores É as the byte 0x90.
  const std::string description = dir_.WriteFile(
      "dist.toml", std::string(kHeader) +
                       "HDDCopy = true\n"
                       "ReadmeFile = \"Readme.txt\"\n"
                       "LabelNote = \"" +
                       std::string(68, 'n') +
                       "\"\n"  // the longest the label window holds
                       "# \u00e9 in a comment, and in a multi-line text\n"
                       "DftDstPath = \"\"\"C:\\\\D\\\n    M\u00c9O\"\"\"\n"
                       "[[Disk]]\n"
                       "FileName = \"DISK1.EXE\"\n"
                       "Bootable = true\n"
                       "Label = \"DEMO_DISK_1\"\n"
                       "Title = \"Disk \u00e9t\u00e9\"\n"  // converted to code page 437
                       "Files = \"d1\"\n"
                       "[[Disk]]\n"
                       "FileName = \"disk2.exe\"\n"
                       "DstSubDir = \"EXTRA\"\n"
                       "Payload = \"ready.bin\"\n");
  std::string error;
  const auto options = Options(description);
  // Stops the test here on failure, because everything after it reads the output file.
  ASSERT_TRUE(pack::BuildProgram(options, error)) << error;

  Bytes out, runtime, ready_bytes;
  ASSERT_TRUE(testsupport::ReadBytes(options.output, out, error)) << error;
  ASSERT_TRUE(testsupport::ReadBytes(options.runtime, runtime, error)) << error;
  ASSERT_TRUE(testsupport::ReadBytes(ready, ready_bytes, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(options.output.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type, so the output must be executable
  // with exactly these rights and no special bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  const std::size_t b = runtime.size();  // the data file starts right after the runtime
  // 3484 is the header of 2092 bytes plus one disk record of 1392 bytes. The output must be longer
  // than the runtime and those two together before fixed offsets are read from it.
  ASSERT_GT(out.size(), b + 3484);
  // The runtime is copied to the front unchanged; the packed data is added behind it and nothing
  // inside the program is patched.
  EXPECT_TRUE(std::equal(runtime.begin(), runtime.end(), out.begin()));
  EXPECT_EQ(std::memcmp(&out[b], "EX01", 4), 0);
  EXPECT_EQ(TextAt(out, b + 0x004), "abcd1234");
  EXPECT_EQ(TextAt(out, b + 0x105), "abcd12");
  EXPECT_EQ(TextAt(out, b + 0x1F3), std::string(68, 'n'));
  EXPECT_EQ(TextAt(out, b + 0x28C), "US");
  EXPECT_EQ(out[b + 0x290], 2);     // NbDisks
  EXPECT_EQ(out[b + 0x291], 0x03);  // bit 0 as in real builds, HDDCopy
  EXPECT_EQ(TextAt(out, b + 0x493), "Readme.txt");
  // The byte 0x90 is É in code page 437. The hex escape ends before the O because O is not a hex
  // digit; a letter from A to F there would be swallowed by the escape.
  EXPECT_EQ(TextAt(out, b + 0x694), "C:\\DM\x90O");
  // Records follow the header without a gap: the first at 2092 from the start of the data file,
  // the second 1392 bytes later, at 3484.
  const std::size_t r1 = b + 2092, r2 = r1 + 1392;
  EXPECT_EQ(TextAt(out, r1), "DISK1.EXE");
  // Disk number and flag share one byte: 0x10 marks the bootable disk and the low four bits hold
  // the number, so disk 1 gives 0x11. Disk 2 is not bootable and gives 0x02. Four bits can count
  // up to 15, which agrees with the limit of 15 disks tested below.
  EXPECT_EQ(out[r1 + 0x201], 0x11);
  EXPECT_EQ(TextAt(out, r1 + 0x30B), "DEMO_DISK_1");
  EXPECT_EQ(TextAt(out, r1 + 0x50C), "Disk \x82t\x82");
  EXPECT_EQ(TextAt(out, r2), "disk2.exe");
  EXPECT_EQ(out[r2 + 0x201], 0x02);
  EXPECT_EQ(TextAt(out, r2 + 0x206), "EXTRA");
  // The size of the first payload depends on how its files were packed, so the test takes it from
  // the record and uses it to find the second. The second size is known beforehand: it is the
  // length of ready.bin.
  const std::uint32_t size1 = U32(out, r1 + 0x202), size2 = U32(out, r2 + 0x202);
  EXPECT_EQ(size2, ready_bytes.size());
  // Payload 1 at 3484 + 1392 (two records), payload 2 right after it, then the trailer.
  const std::size_t p2 = b + 3484 + 1392 + size1;
  EXPECT_TRUE(std::equal(ready_bytes.begin(), ready_bytes.end(), out.begin() + p2));
  // The trailer is eight bytes, the signature and a 32-bit length. An exact size check also shows
  // that no padding stands between the payloads and the trailer or after it.
  ASSERT_EQ(out.size(), p2 + size2 + 8);
  EXPECT_EQ(std::memcmp(&out[p2 + size2], "EX01", 4), 0);
  // The length counts from the start of the data file to the end of the output, with the trailer
  // itself included and the runtime left out. Here that is 4876 + size1 + size2 + 8.
  EXPECT_EQ(U32(out, p2 + size2 + 4), out.size() - b);

  // Nothing but the output is left beside it.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".OUT.EXE", 0), std::string::npos)
        << entry.path();

  // inspect, through the real program, shows the fields and the packed files.
  const testsupport::ProgramRun inspect = RunPack({"inspect", options.output});
  EXPECT_EQ(inspect.status, 0) << inspect.out << inspect.failure;
  // The sizes are those of the files written above: "read me" with its line break is 8 bytes, the
  // batch file 10. The title is expected in UTF-8 again, so inspect must convert it back from code
  // page 437.
  for (const char* shown : {"ExeName          \"abcd1234\"", "Flags            0x03 (HDDCopy)",
                            "DiskId           0x11 (disk 1, Bootable)",
                            "Title            \"Disk \u00e9t\u00e9\"", "     8  README.TXT",
                            "    10  SUB/SETUP.BAT", "not a packed payload", "All checks passed."})
    EXPECT_NE(inspect.out.find(shown), std::string::npos) << shown << "\n" << inspect.out;
}

// Stops at reading the description; no build is tried. Each text has a fault of its own, and the
// message must point at the line where the user has to make the change.
TEST_F(PackTest, BadDescriptionsNameTheFileLineAndKey) {
  // The directory and the ready payload exist so that a case naming them is refused for its own
  // fault and not for a missing path.
  dir_.MakeDir("files");
  dir_.MakeDir("other");
  dir_.WriteFile("ready.bin", "x");
  const std::string disk = "[[Disk]]\nFileName = \"DISK1.EXE\"\n";  // lines 8, 9
  std::string sixteen;
  for (int k = 1; k <= 16; ++k)
    sixteen += "[[Disk]]\nFileName = \"DISK" + std::to_string(k) + ".EXE\"\nFiles = \"files\"\n";
  // The expected text is matched from the start of the message but may stop early, so a case can
  // pin the place and the key without fixing all of the wording.
  struct Bad {
    const char* name;
    std::string text;
    std::string expected;  // after "dist.toml:"
  };
  const Bad cases[] = {
      {"title one too long", std::string(kHeader) + "ExeName = \"x\"\n",
       "8:11: syntax: ExeName is given twice"},
      {"text too long", std::string(kHeader) + "InstallFile = \"" + std::string(513, 'i') + "\"\n",
       "8: InstallFile: the text is 513 characters long, at most 512"},
      {"Version too long", "Version = \"" + std::string(33, 'v') + "\"\nExeName = \"a\"\n",
       "1: Version: the text is 33 characters long, at most 32"},
      {"no ExeName", "Version = \"1\"\n", "1: ExeName: missing"},
      {"empty ExeName", "Version = \"1\"\nExeName = \"\"\n", "2: ExeName: empty"},

      {"unknown header key", std::string(kHeader) + "Nbdisks = 1\n", "8: Nbdisks: unknown key"},
      {"HDDCopy not a boolean", std::string(kHeader) + "HDDCopy = \"yes\"\n",
       "8: HDDCopy: true or false is expected, found a string"},
      {"text not a string", std::string(kHeader) + "LangCode2 = 1\n", "8: LangCode2: unknown key"},
      {"Title a number", std::string(kHeader) + disk + "Title = 3\nFiles = \"files\"\n",
       "10: Disk 1 Title: a string is expected, found an integer"},
      {"Disk not tables", std::string(kHeader) + "Disk = \"one\"\n",
       "8: Disk: [[Disk]] tables are expected"},
      {"sixteen disks", std::string(kHeader) + sixteen, "53: Disk: disk 16: at most 15 disks"},
      {"FileName not 8.3",
       std::string(kHeader) + "[[Disk]]\nFileName = \"DISK1.EXEC\"\nFiles = \"files\"\n",
       "9: Disk 1 FileName: \"DISK1.EXEC\" is not a valid 8.3 file name"},
      {"FileName with a path",
       std::string(kHeader) + "[[Disk]]\nFileName = \"..\\\\X.EXE\"\nFiles = \"files\"\n",
       "9: Disk 1 FileName:"},
      {"no FileName", std::string(kHeader) + "[[Disk]]\nFiles = \"files\"\n",
       "8: Disk 1 FileName: missing"},
      {"Label over 11",
       std::string(kHeader) + disk + "Label = \"ABCDEFGHIJKL\"\nFiles = \"files\"\n",
       "10: Disk 1 Label: \"ABCDEFGHIJKL\" is 12 characters long"},
      {"Label with a quote", std::string(kHeader) + disk + "Label = 'A\"B'\nFiles = \"files\"\n",
       "10: Disk 1 Label: a volume label cannot hold the character '\"'"},
      {"Files missing", std::string(kHeader) + disk + "Files = \"nowhere\"\n",
       "10: Disk 1 Files: " + (dir_ / "nowhere") + ": not a directory"},
      {"Payload missing", std::string(kHeader) + disk + "Payload = \"none.bin\"\n",
       "10: Disk 1 Payload: " + (dir_ / "none.bin") + ": no such file"},
      {"both", std::string(kHeader) + disk + "Files = \"files\"\nPayload = \"ready.bin\"\n",
       "11: Disk 1 Payload: give either Files or Payload, not both"},
      {"neither", std::string(kHeader) + disk, "8: Disk 1 Files: missing"},
      {"unknown disk key", std::string(kHeader) + disk + "Files = \"files\"\nBootabel = true\n",
       "11: Disk 1 Bootabel: unknown key"},
      {"Bootable not a boolean", std::string(kHeader) + disk + "Files = \"files\"\nBootable = 1\n",
       "11: Disk 1 Bootable: true or false is expected, found an integer"},
      {"no code page 437 form", std::string(kHeader) + "LabelNote = \"\u20ac\"\n",
       "8: LabelNote: the character U+20AC has no code page 437 form"},
      {"non-ASCII outside a string", std::string(kHeader) + "LabelNote = 1\u00e9\n",
       "8:14: syntax: a character outside ASCII stands outside a string"},
      {"non-ASCII after a quote inside a word", std::string(kHeader) + "LabelNote = a\"\u00e9\"\n",
       "8:15: syntax: a character outside ASCII"},
      {"non-ASCII right after a line-ending backslash",
       std::string(kHeader) + "LabelNote = \"\"\"a\\\n  \u00e9\"\"\"\n",
       "9:3: syntax: a character outside ASCII cannot follow a backslash"},
      // A quote inside a number, then characters toml++ 3.3 cannot classify: refused as
      // a syntax error, never reaching the parser's unreachable branch.
      {"non-ASCII after a sign and a bracket", std::string(kHeader) + "LabelNote = -['Exe\ufefe\n",
       "8:14: syntax:"},
      {"non-ASCII in a number", std::string(kHeader) + "LabelNote = 1\u3001\n", "8:14: syntax:"},
      {"a character of private-use plane 15", std::string(kHeader) + "LabelNote = \"\U000F00E9\"\n",
       "8:14: syntax: the private-use characters"},
      {"malformed table header", std::string(kHeader) + "[=]\n", "8:2: syntax:"},
      {"line break in a text", std::string(kHeader) + "LabelNote = \"a\\nb\"\n",
       "8: LabelNote: control characters"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same file, so the path in front of the message is the same
    // throughout.
    const std::string path = dir_.WriteFile("dist.toml", c.text);
    pack::Description description;
    std::string error;
    EXPECT_FALSE(pack::ReadDescription(path, description, error));
    // Searching backwards from position 0 can match only at the very start, so this compares a
    // prefix: path, colon, then the expected place and text.
    EXPECT_EQ(error.rfind(path + ":" + c.expected, 0), 0u) << error;
  }
}

// A disk's files must go onto one diskette as they are.
TEST_F(PackTest, DiskContentsMustFitADiskette) {
  const std::string system_dir = dir_.MakeDir("system");
  // Ten sectors of 512 bytes. With 2837 sectors of the disk's own files this makes 2847, exactly a
  // full diskette, which the measured cases below depend on.
  fs::resize_file(dir_.WriteFile("system/IO.SYS", ""), 10 * 512);
  // The cases fill these members by position, so their order matters. The defaults let a case that
  // fits on a plain data disk give just its name and its files.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> fill;
    bool bootable = false;
    bool label = false;
    bool system_files = false;
    const char* refused = nullptr;  // part of the message, or nullptr when it fits
  };
  // Creates an empty file and then sets its length, so large files cost no writing; the fit
  // depends on names and sizes, not on content. The assertion leaves this lambda only, not the
  // test around it.
  auto big = [](const std::string& path, std::uintmax_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
    fs::resize_file(path, bytes);
  };
  // Space is counted in whole clusters of 512 bytes. A full diskette holds 2847 of them, 1457664
  // bytes; one byte more takes another cluster and gives 1458176. The fixed reserve of 143360
  // bytes is 280 clusters, so 2600 clusters of files come to 2880 and are refused, though they
  // would fit on a disk that is not bootable.
  const Case cases[] = {
      {"a full diskette", [&](const std::string& d) { big(d + "/BIG.DAT", 2847 * 512); }},
      {"one byte over", [&](const std::string& d) { big(d + "/BIG.DAT", 2847 * 512 + 1); }, false,
       false, false,
       "need 1458176 bytes on a diskette; a formatted 1.44 Mb diskette holds 1457664"},
      {"a sub-directory takes a cluster",
       [&](const std::string& d) {
         // The directory costs a cluster of its own: 1 for SUB, 2846 for the big file and 1 for
         // the single byte make 2848, one too many. Without counting the directory the files would
         // just fit.
         fs::create_directory(d + "/SUB");
         big(d + "/SUB/BIG.DAT", 2846 * 512);
         big(d + "/ONE.TXT", 1);
       },
       false, false, false, "need 1458176 bytes"},
      {"224 root entries",
       [&](const std::string& d) {
         // Empty files take no clusters, so this reaches the limit of 224 root entries without
         // coming near the limit of space.
         for (int i = 0; i < 224; ++i) big(d + "/F" + std::to_string(i), 0);
       }},
      {"the label is a root entry too",
       [&](const std::string& d) {
         for (int i = 0; i < 224; ++i) big(d + "/F" + std::to_string(i), 0);
       },
       false, true, false, "need 225 entries in the root directory"},
      {"system files measured", [&](const std::string& d) { big(d + "/BIG.DAT", 2837 * 512); },
       true, false, true},
      {"system files measured, one over",
       [&](const std::string& d) { big(d + "/BIG.DAT", 2837 * 512 + 1); }, true, false, true,
       "with the system files of "},
      {"fixed reserve without DERVANTO_SYSTEM_FILES",
       [&](const std::string& d) { big(d + "/BIG.DAT", 2600 * 512); }, true, false, false,
       "reserve of 143360 bytes and 3 root entries for the system files (DERVANTO_SYSTEM_FILES is "
       "not set)"},
      {"63 characters of directories, the most DOS keeps",
       [&](const std::string& d) {
         // Sixteen names of three characters with fifteen separators between them make 48 + 15 =
         // 63 characters. One more level adds four, which gives the 67 of the next case.
         fs::create_directories(d +
                                "/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC");
       }},
      {"67 characters of directories",
       [&](const std::string& d) {
         fs::create_directories(
             d + "/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC/ABC");
       },
       false, false, false,
       "/ABC: deeper than a diskette allows: its directories take 67 characters there, at most 63"},
      {"symbolic link",
       [&](const std::string& d) { fs::create_symlink("/etc/passwd", d + "/LINK.TXT"); }, false,
       false, false, "LINK.TXT: is a symbolic link"},
      {"long name", [&](const std::string& d) { big(d + "/README.MARKDOWN", 1); }, false, false,
       false,
       "/README.MARKDOWN: not a valid 8.3 file name: the extension has 8 characters, at most 3 "
       "fit"},
      {"long name in a sub-directory",
       [&](const std::string& d) {
         fs::create_directories(d + "/SUB");
         big(d + "/SUB/a file.txt", 1);
       },
       false, false, false,
       "/SUB/a file.txt: not a valid 8.3 file name: the character ' ' is not allowed"},
      {"names the same on a diskette",
       [&](const std::string& d) {
         // Two files on a file system that tells upper from lower case, but one name on a
         // diskette, where the second would replace the first.
         big(d + "/A.TXT", 1);
         big(d + "/a.txt", 1);
       },
       false, false, false, "is the same on a diskette"},
      // DOS opens the device for these names whatever the extension and the case: the file
      // could never be written to a diskette or a hard disk.
      {"a device name", [&](const std::string& d) { big(d + "/CON", 1); }, false, false, false,
       "/CON: names a DOS device"},
      {"a device name with an extension", [&](const std::string& d) { big(d + "/nul.txt", 1); },
       false, false, false, "/nul.txt: names a DOS device"},
      {"CLOCK$ in any case", [&](const std::string& d) { big(d + "/Clock$.Dat", 1); }, false, false,
       false, "/Clock$.Dat: names a DOS device"},
      {"COM9", [&](const std::string& d) { big(d + "/COM9.BIN", 1); }, false, false, false,
       "/COM9.BIN: names a DOS device"},
      {"LPT1 in a sub-directory",
       [&](const std::string& d) {
         fs::create_directories(d + "/SUB");
         big(d + "/SUB/lpt1", 1);
       },
       false, false, false, "/SUB/lpt1: names a DOS device"},
      {"a directory named PRN", [&](const std::string& d) { fs::create_directories(d + "/PRN"); },
       false, false, false, "/PRN: names a DOS device"},
      {"names that only look like devices",
       [&](const std::string& d) {
         // Guards against matching too much: a device is recognised by its whole base name, so a
         // digit out of range, a missing digit or an extra letter makes an ordinary file name.
         for (const char* name : {"COM0", "COM10", "LPT", "CONSOLE", "AUXX.TXT", "NULL"})
           big(d + "/" + name, 1);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A numbered directory for each case, because the files stay until the test ends and would
    // otherwise add up from case to case.
    const std::string files = dir_.MakeDir("files" + std::to_string(++n));
    c.fill(files);
    // Set or cleared for every case, so a value from the environment of whoever runs the tests
    // cannot change the result. The object has a name to keep it alive until the check below has
    // run.
    testsupport::EnvScope env("DERVANTO_SYSTEM_FILES", c.system_files
                                                           ? std::optional<std::string>(system_dir)
                                                           : std::nullopt);
    std::string error;
    // The disk number serves the message only in these cases; a 3 shows that the number given is
    // the one reported, and not a fixed 1.
    const bool fits = pack::CheckDisketteFit(3, files, c.bootable, c.label, error);
    if (!c.refused) {
      EXPECT_TRUE(fits) << error;
      continue;
    }
    EXPECT_FALSE(fits);
    EXPECT_EQ(error.rfind("Disk 3 Files: ", 0), 0u) << error;
    // Looked for anywhere in the message, since the path of the case's own directory comes before
    // it in many of the refusals.
    EXPECT_NE(error.find(c.refused), std::string::npos) << error;
  }
}

// A refusal from the walk of a disk's files names the description, the line of its Files
// key and the key, as the description's own errors do.
TEST_F(PackTest, AFileRefusedInsideFilesNamesTheLineAndTheKey) {
  dir_.WriteFile("files/SUB/NUL.TXT", "never written");
  const std::string description =
      dir_.WriteFile("dist.toml", std::string(kHeader) +
                                      "[[Disk]]\nFileName = \"D.EXE\"\nTitle = \"T\"\n"
                                      "Files = \"files\"\n");
  std::string error;
  EXPECT_FALSE(pack::BuildProgram(Options(description), error));
  EXPECT_EQ(error.rfind(description + ":11: Disk 1 Files: " + (dir_ / "files/SUB/NUL.TXT") +
                            ": names a DOS device",
                        0),
            0u)
      << error;
  // The refusal has to come before an output exists under its final name.
  EXPECT_FALSE(fs::exists(dir_ / "OUT.EXE"));
}

// A failed build must cost the user nothing: the previous program stays byte for byte and no
// hidden work file is left in the directory.
TEST_F(PackTest, ARefusedBuildLeavesTheOldOutputAndNoTemporaries) {
  dir_.WriteFile("files/ONE.TXT", "1");
  const std::string description = dir_.WriteFile(
      "dist.toml", std::string(kHeader) + "[[Disk]]\nFileName = \"D.EXE\"\nFiles = \"files\"\n");
  const std::string old_output = dir_.WriteFile("OUT.EXE", "the previous build");
  struct Broken {
    const char* name;
    // Changes one member of options that would otherwise build, so the refusal can be traced to
    // that member alone.
    std::function<void(pack::BuildOptions&)> spoil;
    const char* message;
  };
  const Broken cases[] = {
      {"no runtime", [&](auto& o) { o.runtime = dir_ / "none"; },
       "the runtime program is not there"},
      {"runtime already packed", [&](auto& o) { o.runtime = old_output + ".packed"; },
       "already carries a data file"},
      {"no stub", [&](auto& o) { o.stub = dir_ / "none"; }, "the payload stub is not there"},
      {"output is a directory", [&](auto& o) { o.output = dir_.path(); }, "not a file name"},
  };
  std::string error;
  // Written after the table but before the loop. That is early enough, because the cases use the
  // path only when their spoil function runs.
  ASSERT_TRUE(
      testsupport::WriteProgramFile(old_output + ".packed", testsupport::OneDiskRecipe(), error));
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that one case's change does not carry over into the next.
    auto options = Options(description);
    c.spoil(options);
    EXPECT_FALSE(pack::BuildProgram(options, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(old_output), "the previous build");
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// Each case damages one thing in a sound one-disk recipe. The maker writes what the recipe says,
// which allows files that the builder itself would refuse to make.
TEST(PackInspect, FindsWhatTheRuntimeDoesNotCheck) {
  TempDir dir("inspect");
  struct Case {
    const char* name;
    std::function<void(testsupport::DataFileRecipe&)> spoil;
    int status;
    const char* finding;
  };
  // The first two cases must pass; an empty list of disks is reported but is no problem. The two
  // signature cases differ in where they fail: without the trailer signature no data file is found
  // at all, while with a wrong leading one it is found and then called not valid.
  const Case cases[] = {
      {"a sound file", [](auto&) {}, 0, "All checks passed."},
      {"no disks", [](auto& s) { s.disks.clear(); }, 0, "NbDisks          0"},
      {"PayloadSize short of the payload", [](auto& s) { s.disks[0].payload_size = 3; }, 1,
       "PROBLEM: DataLength is"},
      {"payload past the trailer", [](auto& s) { s.disks[0].payload_size = 100000; }, 1,
       "PROBLEM: disk 1 PayloadSize: the payload runs past the end"},
      {"unterminated header texts", [](auto& s) { s.unterminated_header_texts = true; }, 1,
       "PROBLEM: ExeName: no terminator inside its 257-byte field"},
      {"unterminated disk texts", [](auto& s) { s.disks[0].unterminated_texts = true; }, 1,
       "PROBLEM: disk 1 FileName: no terminator"},
      {"disk out of order", [](auto& s) { s.disks[0].disk_id = 2; }, 1,
       "PROBLEM: disk 1 DiskId: disk number 2 out of order"},
      {"bad FileName", [](auto& s) { s.disks[0].FileName = "..\\X.EXE"; }, 1,
       "PROBLEM: disk 1 FileName: not a valid 8.3 file name"},
      {"no data file", [](auto& s) { s.trailer_signature = "XXXX"; }, 1, "no data file"},
      {"cross match", [](auto& s) { s.leading_signature = "ex01"; }, 1,
       "the data file is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recipe = testsupport::OneDiskRecipe();
    c.spoil(recipe);
    std::string error;
    const std::string path = dir / "PROG.EXE";
    ASSERT_TRUE(testsupport::WriteProgramFile(path, recipe, error)) << error;
    unattended::TextOutput out, err;
    EXPECT_EQ(unattended::Inspect(path, out, err), c.status);
    // Both streams are searched together, because a finding may be part of the report or an error
    // that ended it.
    EXPECT_NE((out.str() + err.str()).find(c.finding), std::string::npos) << out.str() << err.str();
  }
}

// Runs the real program, so the exit status is tested along with the text: 0 for help, 2 for a
// command line that cannot be used, 1 when the command line is good but the work fails.
TEST(PackCommandLine, UsageErrorsAndHelp) {
  // The test writes no dist.toml; the usage errors have to be found from the arguments alone. In
  // the case with two dashes, dist.toml after them is still taken as the description, and the
  // refusal is about the output.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {{"--help"}, 0, "Usage: quenby-pack DESCRIPTION.toml -o OUTPUT"},
      {{}, 2, "no description given"},
      {{"dist.toml"}, 2, "no output given"},
      {{"dist.toml", "-o"}, 2, "-o needs a value"},
      {{"dist.toml", "-o", "x", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"inspect"}, 2, "inspect: no FILE given"},
      {{"inspect", "/nonexistent/file"}, 1, "/nonexistent/file: does not exist"},
      {{"/nonexistent/dist.toml", "-o", "/nonexistent/out"},
       1,
       "/nonexistent/dist.toml: cannot be opened"},
      {{"dist.toml", "-o", "-"}, 2, "-o -: the output is a program file, not standard output"},
      {{"extract", "x.exe", "-o", "-"}, 2, "-o -: the output is a directory, not standard output"},
      {{"-q", "-o", "-", "--", "dist.toml"}, 2, "-o -: the output is a program file"},
      {{"dist.toml", "-o", "x", "--arch", "arm"}, 2, "--arch takes x86_64 or aarch64, not \"arm\""},
      {{"dist.toml", "-o", "x", "--target", "dos"},
       2,
       "--target takes linux or windows, not \"dos\""},
      {{"dist.toml", "-o", "x.exe", "--arch", "aarch64", "--target", "windows"},
       2,
       "--target windows runs on x86_64 only, not --arch aarch64"},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the arguments themselves mark a failure. For the case without
    // arguments the trace is empty.
    std::string shown_args;
    for (const std::string& arg : c.args) shown_args += " " + arg;
    SCOPED_TRACE(shown_args);
    const testsupport::ProgramRun run = RunPack(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.failure;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
  }
}

}  // namespace
