// FORMAT.COM on diskette images, end to end: its switches, its answers on standard input,
// its exit statuses, and the images it leaves, checked by fsck.fat and mtools. Then the
// second half of making a diskette: a payload's archive extracted into the image.
// zlib takes its input as const bytes.
#define ZLIB_CONST
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fat12/fat12.h"
#include "format/format_command.h"
#include "payload/payload_format.h"
#include "tests/support/bin_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminating_signals.h"
#include "tests/support/wait_until.h"
#include "tools/sfx/floppy_destination.h"

namespace {

using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::TempDir;

std::string Contents(const std::string& path) {
  return testsupport::ReadFile(path).value_or("<unreadable>");
}

class FormatCommandTest : public ::testing::Test {
 protected:
  // FORMAT.COM with the answers given as text on its standard input; its standard output
  // (the dialogue) in `out`, its standard error in `err`.
  ProgramRun Format(std::vector<std::string> args, const std::string& answers = "\nn\n") {
    const std::string input = dir_.WriteFile("answers.txt", answers);
    args.insert(args.begin(), testsupport::BinPath("FORMAT.COM"));
    return testsupport::RunProgram(
        args, {input, testsupport::Sink::kCapture, testsupport::Sink::kCapture});
  }
  void FillImage(char byte) {
    std::ofstream out(image_, std::ios::binary | std::ios::trunc);
    out << std::string(fat12::kImageBytes, byte);
  }
  void ExpectFsckClean() { testsupport::ExpectFsckClean(image_); }
  std::string Mdir() { return testsupport::MdirImage(image_); }
  std::string Mtype(const std::string& file) { return testsupport::MtypeImage(image_, file).out; }

  TempDir dir_{"format"};
  std::string image_ = dir_ / "A.IMG";
  EnvScope drive_a_{"DERVANTO_DRIVE_A", image_};
  EnvScope drive_b_{"DERVANTO_DRIVE_B", std::nullopt};
  EnvScope drive_c_{"DERVANTO_DRIVE_C", dir_.path()};
  EnvScope system_files_{"DERVANTO_SYSTEM_FILES", std::nullopt};
  EnvScope skip_check_{"MTOOLS_SKIP_CHECK", "1"};
};

TEST(FormatArguments, SwitchesSizesAndLabels) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    char drive;
    bool quick;
    bool system;
    const char* label;
  };
  const Case cases[] = {
      // The command line the diskette code builds: empty arguments for absent switches.
      {{"A:", "/F:1.44", "/U", "", "", "/V:\"DISK1\""}, true, 'A', false, false, "DISK1"},
      {{"b:", "/f:1440", "/u", "/q", "/s", "/v:\"my disk\""}, true, 'B', true, true, "MY DISK"},
      {{"A:", "/F:1440K", "/V:\"\""}, true, 'A', false, false, ""},
      {{"A:", "/F:1.44m", "/V:PLAIN"}, true, 'A', false, false, "PLAIN"},
      {{"A:", "/V:\"TWELVE CHARS\""}, true, 'A', false, false, "TWELVE CHAR"},
      {{"A:", "/F:720"}, false, 0, false, false, ""},
      {{"A:", "/X"}, false, 0, false, false, ""},
      {{"A:", "B:"}, false, 0, false, false, ""},
      {{"/Q"}, false, 0, false, false, ""},
      {{"A:", "/V:\"A*B\""}, false, 0, false, false, ""},
      {{"A:", "junk"}, false, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    format::FormatCommand command;
    std::string error;
    ASSERT_EQ(format::ParseFormatArguments(c.args, command, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(command.drive, c.drive);
    EXPECT_EQ(command.quick, c.quick);
    EXPECT_EQ(command.system, c.system);
    EXPECT_EQ(command.label, c.label);
  }
}

// A full format rewrites every sector of an image full of old bytes, in place; a quick one
// only the system area. Both leave a clean volume with the label.
TEST_F(FormatCommandTest, FullAndQuickFormatsOfAnImage) {
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick" : "full");
    FillImage('\x5A');
    struct stat before {};
    ASSERT_EQ(stat(image_.c_str(), &before), 0);
    const ProgramRun result =
        Format({"A:", "/F:1.44", "/U", quick ? "/Q" : "", "", "/V:\"MASTER 1\""});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The whole dialogue is on standard output; standard error stays silent.
    EXPECT_NE(result.out.find("Insert new diskette for drive A:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Format complete."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("1,457,664 bytes available on disk"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Format another (Y/N)?"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    struct stat after {};
    ASSERT_EQ(stat(image_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectFsckClean();
    EXPECT_NE(Mdir().find("Volume in drive : is MASTER 1"), std::string::npos) << Mdir();
    const std::string bytes = Contents(image_);
    ASSERT_EQ(bytes.size(), fat12::kImageBytes);
    EXPECT_EQ(bytes.back(), quick ? '\x5A' : '\0');
  }
}

// A slot path that does not exist, or a link to nothing, is a drive without a diskette:
// not ready, fatal, and no file appears. An empty file is a new diskette, made whole.
TEST_F(FormatCommandTest, EmptyDriveIsNotReadyAndAnEmptyFileIsANewDiskette) {
  const std::string target = dir_ / "GONE.IMG";
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "missing path");
    unlink(image_.c_str());
    if (dangling) {
      ASSERT_EQ(symlink(target.c_str(), image_.c_str()), 0);
    }
    const ProgramRun result = Format({"A:", "/U", "/V:\"NEW\""});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find("Drive A: not ready"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Format complete."), std::string::npos) << result.out;
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
    struct stat st {};
    EXPECT_EQ(lstat(image_.c_str(), &st) == 0, dangling);
  }
  unlink(image_.c_str());
  dir_.WriteFile("A.IMG", "");
  for (const char* quick : {"/Q", ""}) {
    SCOPED_TRACE(quick);
    ASSERT_EQ(Format({"A:", "/U", quick}).status, 0);
    EXPECT_EQ(Contents(image_).size(), fat12::kImageBytes);
    ExpectFsckClean();
  }
}

TEST_F(FormatCommandTest, HelpVersionAndUsageErrors) {
  const ProgramRun help = Format({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: FORMAT.COM X:"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Format({"/?"}).out, help.out);
  const ProgramRun version = Format({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("FORMAT.COM (Dervanto) ") + DERVANTO_VERSION + "\n");
  // A usage error: the reason and the usage on standard error, the fatal status.
  const ProgramRun wrong = Format({"A:", "--frobnicate"});
  EXPECT_EQ(wrong.status, 4);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("Invalid parameter - --frobnicate"), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.err.find("Usage: FORMAT.COM X:"), std::string::npos) << wrong.err;
  EXPECT_EQ(access(image_.c_str(), F_OK), -1);
}

// A label over 11 characters is cut, and the dialogue (not standard error) says so.
TEST_F(FormatCommandTest, LongLabelIsCutWithAWarningInTheDialogue) {
  dir_.WriteFile("A.IMG", "");
  const ProgramRun result = Format({"A:", "/U", "/Q", "/V:\"THIRTEEN CHAR\""});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Volume label \"THIRTEEN CHAR\" cut to 11 characters"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(Mdir().find("Volume in drive : is THIRTEEN CH"), std::string::npos) << Mdir();
}

TEST_F(FormatCommandTest, SystemDiskNeedsTheSystemFilesSetting) {
  FillImage('\x11');
  const ProgramRun refused = Format({"A:", "/U", "/S", "/V:\"BOOT\""});
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("DERVANTO_SYSTEM_FILES"), std::string::npos) << refused.err;
  EXPECT_EQ(Contents(image_), std::string(fat12::kImageBytes, '\x11'));  // untouched

  TempDir system("sysfiles");
  system.WriteFile("IO.SYS", "bios code");
  system.WriteFile("MSDOS.SYS", "dos code");
  system.WriteFile("COMMAND.COM", "shell code");
  EnvScope setting("DERVANTO_SYSTEM_FILES", system.path());
  const ProgramRun made = Format({"A:", "/U", "/S", "/V:\"BOOT\""});
  ASSERT_EQ(made.status, 0) << made.out;
  ExpectFsckClean();
  EXPECT_EQ(Mtype("COMMAND.COM"), "shell code");
  EXPECT_EQ(Mtype("IO.SYS"), "bios code");
}

// The answers: ENTER for each diskette, then Y or N. The end of input before the first
// ENTER aborts (3); at "Format another" it counts as N.
TEST_F(FormatCommandTest, AnswersDriveTheDialogue) {
  struct Case {
    const char* answers;
    int status;
    std::size_t formats;
  };
  const Case cases[] = {
      {"\nn\n", 0, 1}, {"\r\nn\r\n", 0, 1},  // the response file as a DOS text file
      {"\n", 0, 1},    {"\nmaybe\nY\n\nN\n", 0, 2}, {"", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.answers)));
    dir_.WriteFile("A.IMG", "");  // a new diskette each time
    const ProgramRun result = Format({"A:", "/U", "/Q", "/V:\"ASK\""}, c.answers);
    EXPECT_EQ(result.status, c.status) << result.out;
    std::size_t formats = 0;
    for (std::size_t at = 0; (at = result.out.find("Format complete.", at)) != std::string::npos;
         ++at) {
      ++formats;
    }
    EXPECT_EQ(formats, c.formats) << result.out;
    EXPECT_EQ(result.err.empty(), c.status == 0) << result.err;
    EXPECT_EQ(Contents(image_).size(), c.formats > 0 ? fat12::kImageBytes : 0u);
  }
}

// Each terminating signal, while the command waits for the diskette and while it asks for
// another: it ends with 128 + the signal (no core file, no default death), leaving the
// diskette as it was or as a whole formatted volume, never half of one.
TEST_F(FormatCommandTest, EveryTerminatingSignalEndsItWith128PlusTheSignal) {
  const std::string dialogue = dir_ / "dialogue.txt";
  for (const bool after_a_format : {false, true}) {
    for (const int signal_number : testsupport::kTerminatingSignals) {
      SCOPED_TRACE(std::string(after_a_format ? "at Format another, " : "at Insert, ") +
                   sigabbrev_np(signal_number));
      FillImage('\x5A');
      std::filesystem::remove(dialogue);  // the last case's, which would show the question
      testsupport::ChildSetup setup;
      setup.input_pipe = true;
      setup.output_file = dialogue;
      testsupport::Child format = testsupport::Child::Start(
          {testsupport::BinPath("FORMAT.COM"), "A:", "/U", "/Q", "/V:\"SIG\""},
          {"", testsupport::Sink::kFile, testsupport::Sink::kInherit}, setup);
      ASSERT_TRUE(format.Started()) << format.Failure();
      const char* question = "press ENTER when ready...";
      if (after_a_format) {
        ASSERT_TRUE(format.WriteInput("\n"));
        question = "Format another (Y/N)?";
      }
      testsupport::WaitUntil([&] { return Contents(dialogue).find(question) != std::string::npos; },
                             std::chrono::seconds(20), std::chrono::milliseconds(2));
      EXPECT_NE(Contents(dialogue).find(question), std::string::npos) << Contents(dialogue);
      format.Signal(signal_number);
      const testsupport::ChildEnd end = format.Wait();
      ASSERT_TRUE(end.ended) << end.failure;
      format.CloseInput();
      EXPECT_TRUE(end.exited) << "ended by the signal itself";
      EXPECT_EQ(end.ExitStatus(), 128 + signal_number);
      if (after_a_format) {
        ExpectFsckClean();
        EXPECT_NE(Mdir().find("Volume in drive : is SIG"), std::string::npos) << Mdir();
      } else {
        EXPECT_EQ(Contents(image_), std::string(fat12::kImageBytes, '\x5A'));
      }
    }
  }
}

TEST_F(FormatCommandTest, FatalErrorsExitWith4AndAReason) {
  FillImage('\x22');
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"C:", "/U"}, "not a floppy drive"},     {{"B:", "/U"}, "not a floppy drive"},
      {{"A:", "/F:360"}, "Invalid media size"}, {{"A:", "/Z"}, "Invalid switch"},
      {{}, "Required parameter missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramRun result = Format(c.args);
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
  // The write-protect tab holds for every user, root included.
  ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
  const ProgramRun protected_image = Format({"A:", "/U", "/Q"});
  EXPECT_EQ(protected_image.status, 4);
  EXPECT_NE(protected_image.err.find("write-protected"), std::string::npos) << protected_image.err;
  EXPECT_EQ(Contents(image_), std::string(fat12::kImageBytes, '\x22'));
}

// ----- extraction into the formatted diskette -----

using tartest::MakeTarGz;
using tartest::TarEntry;  // a directory when the name ends in "/"

int Extract(const std::string& tar_gz, const std::string& image, const std::string& sub,
            std::string& error) {
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_memory(a, tar_gz.data(), tar_gz.size()) != ARCHIVE_OK) {
    archive_read_free(a);
    error = "cannot open the test archive";
    return -1;
  }
  const int status = sfx::ExtractToFloppy(a, image, sub, error);
  archive_read_free(a);
  return status;
}

// The same into a volume opened first, from the plain tar inside `tar_gz` held in memory:
// libarchive's data blocks then point into that tar and stay valid, as in the stub.
// `meanwhile` runs after the diskette's image was read and before the archive is.
int ExtractFromBlocksThatStay(const std::string& tar_gz, const std::string& image,
                              std::string& error, void (*meanwhile)() = nullptr) {
  std::string tar(4 << 20, '\0');
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return -1;
  z.next_in = reinterpret_cast<const Bytef*>(tar_gz.data());
  z.avail_in = static_cast<uInt>(tar_gz.size());
  z.next_out = reinterpret_cast<Bytef*>(tar.data());
  z.avail_out = static_cast<uInt>(tar.size());
  const int inflated = inflate(&z, Z_FINISH);
  tar.resize(z.total_out);
  inflateEnd(&z);
  if (inflated != Z_STREAM_END) return -1;
  struct archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  if (archive_read_open_memory(a, tar.data(), tar.size()) != ARCHIVE_OK) {
    archive_read_free(a);
    error = "cannot open the test archive";
    return -1;
  }
  sfx::FloppyVolume opened = sfx::OpenFloppyVolume(image);
  if (meanwhile != nullptr) meanwhile();
  const int status =
      sfx::ExtractToFloppy(a, std::move(opened), image, "", /*blocks_stay=*/true, error);
  archive_read_free(a);
  return status;
}

std::string Noise(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

TEST_F(FormatCommandTest, ExtractionWritesTheArchiveIntoTheDiskette) {
  dir_.WriteFile("A.IMG", "");
  ASSERT_EQ(Format({"A:", "/U", "/V:\"DISK1\""}).status, 0);
  const std::string archive = MakeTarGz({{"./", ""},
                                         {"readme.txt", "hello"},
                                         {"BIN/", ""},
                                         {"BIN/TOOL.EXE", Noise(40000)},
                                         {"DOC/DEEP/NOTE.TXT", "no directory entries"}});
  std::string error;
  ASSERT_EQ(Extract(archive, image_, "SETUP\\DISK1", error), payload::kExitOk) << error;
  ExpectFsckClean();
  EXPECT_EQ(Mtype("SETUP/DISK1/README.TXT"), "hello");
  EXPECT_EQ(Mtype("SETUP/DISK1/BIN/TOOL.EXE"), Noise(40000));
  EXPECT_EQ(Mtype("SETUP/DISK1/DOC/DEEP/NOTE.TXT"), "no directory entries");
  // The root of the diskette as the destination, extracted again over the same files.
  ASSERT_EQ(Extract(archive, image_, "", error), payload::kExitOk) << error;
  ASSERT_EQ(Extract(archive, image_, "", error), payload::kExitOk) << error;
  EXPECT_EQ(Mtype("README.TXT"), "hello");
  ExpectFsckClean();
}

TEST_F(FormatCommandTest, FilesWrittenFromTheArchivesOwnBlocksGiveTheSameImage) {
  // The two extractions stamp the directories they make with one fixed time, not with the
  // clock, which may pass a second between them.
  const EnvScope fixed_time("SOURCE_DATE_EPOCH", "1700000000");
  dir_.WriteFile("A.IMG", "");
  ASSERT_EQ(Format({"A:", "/U", "/V:\"DISK1\""}).status, 0);
  const std::string copied = dir_.WriteFile("B.IMG", Contents(image_));
  const std::string archive = MakeTarGz({{"EMPTY.TXT", ""},
                                         {"readme.txt", "hello"},
                                         {"BIN/", ""},
                                         {"BIN/TOOL.EXE", Noise(40000)},
                                         {"BIN/ODD.DAT", Noise(513)},
                                         {"DOC/DEEP/NOTE.TXT", "no directory entries"}});
  std::string error;
  ASSERT_EQ(Extract(archive, image_, "", error), payload::kExitOk) << error;
  ASSERT_EQ(ExtractFromBlocksThatStay(archive, copied, error), payload::kExitOk) << error;
  EXPECT_EQ(Contents(copied), Contents(image_));
  EXPECT_EQ(Mtype("BIN/TOOL.EXE"), Noise(40000));
}

// Another diskette put in while the payload runs: a changed diskette is reported, the new
// one keeps its own FAT and root directory, and the one taken out is not written either.
TEST_F(FormatCommandTest, ADisketteSwappedDuringTheExtractionIsLeftUntouched) {
  dir_.WriteFile("A.IMG", "");
  ASSERT_EQ(Format({"A:", "/U", "/V:\"FIRST\""}).status, 0);
  ASSERT_EQ(link(image_.c_str(), (dir_ / "FIRST.IMG").c_str()), 0);
  const std::string first = Contents(image_);
  dir_.WriteFile("B.IMG", "");
  {
    EnvScope drive_a{"DERVANTO_DRIVE_A", dir_ / "B.IMG"};
    ASSERT_EQ(Format({"A:", "/U", "/V:\"SECOND\""}).status, 0);
  }
  const std::string second = Contents(dir_ / "B.IMG");
  static std::string slot, replacement;
  slot = image_;
  replacement = dir_ / "B.IMG";
  std::string error;
  EXPECT_EQ(ExtractFromBlocksThatStay(MakeTarGz({{"README.TXT", "hello"}}), image_, error,
                                      [] { std::rename(replacement.c_str(), slot.c_str()); }),
            payload::kExitWriteFailed);
  EXPECT_NE(error.find("the diskette was changed"), std::string::npos) << error;
  EXPECT_EQ(Contents(image_), second);
  EXPECT_EQ(Contents(dir_ / "FIRST.IMG"), first);
}

TEST_F(FormatCommandTest, ExtractionRefusesEscapingAndNon83Names) {
  dir_.WriteFile("A.IMG", "");
  ASSERT_EQ(Format({"A:", "/U", "/Q"}).status, 0);
  const std::vector<TarEntry> refused[] = {
      {{"../ESCAPE.TXT", "x"}},   {{"SUB/../../ESCAPE.TXT", "x"}},
      {{"/ABS.TXT", "x"}},        {{"long file name.txt", "x"}},
      {{"TOOLONGNAME.TXT", "x"}}, {{"LINK", "", AE_IFLNK, "target"}},
  };
  for (const auto& files : refused) {
    SCOPED_TRACE(files[0].name);
    std::string error;
    EXPECT_EQ(Extract(MakeTarGz(files), image_, "", error), payload::kExitRefused);
    EXPECT_NE(error.find(files[0].name), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(Extract(MakeTarGz({{"OK.TXT", "x"}}), image_, "..\\UP", error), payload::kExitRefused)
      << error;
  ExpectFsckClean();
  EXPECT_NE(Mdir().find("No files"), std::string::npos) << Mdir();
}

// A diskette that fills up: exit 50, the files before it are on the diskette whole and
// nothing of the file that did not fit is.
TEST_F(FormatCommandTest, AFullDisketteStopsWithNothingOfTheFailingFile) {
  dir_.WriteFile("A.IMG", "");
  ASSERT_EQ(Format({"A:", "/U", "/Q"}).status, 0);
  const std::string archive = MakeTarGz({{"FIRST.BIN", Noise(1000000)},
                                         {"SECOND.BIN", Noise(600000)},
                                         {"THIRD.BIN", "never reached"}});
  std::string error;
  EXPECT_EQ(Extract(archive, image_, "", error), payload::kExitFull);
  EXPECT_NE(error.find("SECOND.BIN"), std::string::npos) << error;
  ExpectFsckClean();
  const std::string listing = Mdir();
  EXPECT_NE(listing.find("FIRST"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("SECOND"), std::string::npos) << listing;
  EXPECT_EQ(Mtype("FIRST.BIN"), Noise(1000000));

  // An archive cut short: its status, and the image still passes.
  const std::string whole = MakeTarGz({{"A.BIN", Noise(200000)}});
  EXPECT_EQ(Extract(whole.substr(0, whole.size() / 2), image_, "", error), payload::kExitTruncated)
      << error;
  ExpectFsckClean();
  // An unformatted diskette cannot take files.
  dir_.WriteFile("A.IMG", "");
  EXPECT_EQ(Extract(whole, image_, "", error), payload::kExitWriteFailed);
  EXPECT_NE(error.find("not formatted"), std::string::npos) << error;
}

}  // namespace
