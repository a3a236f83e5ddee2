// The Windows distribution program under wine, in the same 80 x 25 pseudo-terminal as the
// Linux one: wine draws the console's cells as terminal output and delivers the keys. A
// set built by `quenby-pack --target windows` shows the same screens, cell for cell and
// colour for colour, as the same set built for Linux, copies every disk to the same files
// and makes a master diskette that mtools and fsck.fat accept. Its payload stub refuses
// the names that Windows reads as places outside the destination or as devices.
//
// The Windows programs are those scripts/windows-build.sh puts in windows/ beside the
// native quenby-pack; without them the tests are skipped (DERVANTO_REQUIRE_WINDOWS=1, set
// by that script, makes their absence a failure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/bin_dir.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;
using namespace std::chrono_literals;

// A Windows program's first start in a wine prefix, and wine's own start, take seconds.
constexpr pty::Deadline kWineStart = 60s;

const char* const kDescription = R"(ExeName = "winset"
Version = "WIN01"
ProductTitle = "Wine Test"
LongDescription = "A two-disk test distribution"
CopyrightLine = "(C) Test"
LabelNote = "Master copy"
DateCode = "3535"
LangCode = "US"
HDDCopy = true
InstallFile = "INSTALL"
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
DstSubDir = "DISK1"
Label = "DISK_ONE"
Title = "Disk one"
Files = "disk1"

[[Disk]]
FileName = "DISK2.EXE"
DstSubDir = ""
Label = "DISK_TWO"
Title = "Disk two"
Files = "disk2"
)";

struct SourceFile {
  const char* disk;
  const char* path;
  std::string contents;
};

// The Linux path as a Windows program under wine names it: drive Z: is the root.
std::string WinePath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

class WineE2eTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"winee2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string slot = tmp / "A.img";
  std::string windows_dir = testsupport::BinPath("windows");
  std::vector<SourceFile> files;

  void SetUp() override {
    for (const char* program : {"quenby.exe", "quenby-sfx.exe"}) {
      if (!fs::exists(windows_dir + "/" + program)) {
        const char* required = std::getenv("DERVANTO_REQUIRE_WINDOWS");
        if (required != nullptr && std::string(required) == "1") {
          FAIL() << windows_dir << "/" << program << " is not built";
        }
        GTEST_SKIP() << windows_dir << "/" << program
                     << " is not built (scripts/windows-build.sh builds it)";
      }
    }
    files = {
        {"disk1", "README.TXT", "Read me.\r\n"},
        {"disk1", "SUB/DATA.BIN", testsupport::NoiseBytes(300000, 1)},
        {"disk2", "FILE2.DAT", testsupport::NoiseBytes(70000, 2)},
        {"disk2", "EMPTY.DAT", ""},
    };
    for (const auto& f : files)
      tmp.WriteFile(std::string("src/") + f.disk + "/" + f.path, f.contents);
  }

  // Builds the set for `target` ("linux" or "windows") with its installation program.
  std::string Build(const std::string& target) {
    const bool windows = target == "windows";
    const std::string src = tmp / ("src-" + target);
    fs::copy(tmp / "src", src, fs::copy_options::recursive);
    std::string description = kDescription;
    const std::string install = windows ? "INSTALL.BAT" : "INSTALL.SH";
    description.replace(description.find("\"INSTALL\""), 9, "\"" + install + "\"");
    tmp.WriteFile("src-" + target + "/dist.toml", description);
    if (windows) {
      tmp.WriteFile("src-windows/disk1/INSTALL.BAT", "@echo Installation program\r\n");
    } else {
      tmp.WriteFile("src-linux/disk1/INSTALL.SH", "#!/bin/sh\necho Installation program\n", 0755);
    }
    const std::string program = tmp / (windows ? "WINSET.EXE" : "WINSET");
    std::vector<std::string> args = {testsupport::BinPath("quenby-pack"), src + "/dist.toml", "-o",
                                     program};
    if (windows) args.insert(args.begin() + 1, {"--target", "windows"});
    std::string output;
    EXPECT_EQ(e2e::Capture(args, output), 0) << output;
    return program;
  }

  // The Windows program through wine, with C: and A: where the Linux one has them. A
  // Windows console has no line discipline; wine sets the pseudo-terminal's to raw only
  // once the program first reads the console, and a key typed before that would come
  // through the terminal's cooked modes (ENTER as Ctrl+J). The terminal starts raw.
  bool StartWindows(pty::PtySession& session, const std::string& program) {
    return session.Start(
        {.argv = {"/bin/sh", "-c", "stty raw -echo && exec \"$0\" \"$@\"",
                  std::string(DERVANTO_SOURCE_DIR) + "/scripts/wine-run.sh", program},
         .environment = {{"DERVANTO_DRIVE_C", WinePath(drive_c)},
                         {"DERVANTO_DRIVE_A", WinePath(slot)},
                         {"DERVANTO_CURRENT_DRIVE", "C"}},
         .directory = drive_c});
  }

  bool StartLinux(pty::PtySession& session, const std::string& program) {
    return session.Start({.argv = {program},
                          .environment = {{"DERVANTO_DRIVE_C", drive_c},
                                          {"DERVANTO_DRIVE_A", slot},
                                          {"DERVANTO_CURRENT_DRIVE", "C"}},
                          .directory = drive_c});
  }
};

// A cell's colours with the terminal's defaults read as the console's: wine draws the
// console's light grey text and black background as the terminal's default colours.
pty::CellColors ConsoleColors(const pty::PtySession& session, int row, int column) {
  pty::CellColors colors = session.ColorsAt(row, column);
  if (colors.foreground < 0) colors.foreground = 7;
  if (colors.background < 0) colors.background = 0;
  return colors;
}

// Every cell's text and colours alike on both screens; the first difference is named.
::testing::AssertionResult SameScreens(const pty::PtySession& linux_run,
                                       const pty::PtySession& windows_run) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::string a = linux_run.CellText(row, column);
      const std::string b = windows_run.CellText(row, column);
      const pty::CellColors ca = ConsoleColors(linux_run, row, column);
      const pty::CellColors cb = ConsoleColors(windows_run, row, column);
      if (a != b || ca.foreground != cb.foreground || ca.background != cb.background) {
        return ::testing::AssertionFailure()
               << "row " << row << ", column " << column << ": Linux '" << a << "' "
               << ca.foreground << "/" << ca.background << ", Windows '" << b << "' "
               << cb.foreground << "/" << cb.background << "\nLinux:\n"
               << linux_run.ScreenDump() << "Windows:\n"
               << windows_run.ScreenDump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Both screens once each shows `text`: the programs draw the same screen at the same step.
void ExpectSameScreen(pty::PtySession& linux_run, pty::PtySession& windows_run,
                      const std::string& text, pty::Deadline deadline = pty::kDefaultDeadline) {
  ASSERT_TRUE(linux_run.WaitForText(text)) << linux_run.Failure();
  ASSERT_TRUE(windows_run.WaitForText(text, deadline)) << windows_run.Failure();
  // A screen is drawn in more than one write; the last cells may follow the text.
  EXPECT_TRUE(windows_run.WaitFor([&] { return bool(SameScreens(linux_run, windows_run)); },
                                  "the Linux screen"))
      << SameScreens(linux_run, windows_run).message();
}

TEST_F(WineE2eTest, NoticeLicenceAndMenuLookAsOnLinux) {
  const std::string linux_program = Build("linux");
  const std::string windows_program = Build("windows");
  pty::PtySession linux_run, windows_run;
  ASSERT_TRUE(StartLinux(linux_run, linux_program)) << linux_run.Error();
  ASSERT_TRUE(StartWindows(windows_run, windows_program)) << windows_run.Error();

  ASSERT_NO_FATAL_FAILURE(
      ExpectSameScreen(linux_run, windows_run, "Press ENTER to continue", kWineStart));
  for (pty::PtySession* run : {&linux_run, &windows_run}) run->SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreen(linux_run, windows_run, "Page 1/4"));
  for (int page = 2; page <= 4; ++page) {
    for (pty::PtySession* run : {&linux_run, &windows_run}) run->SendKey(Key::kPgDn);
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameScreen(linux_run, windows_run, "Page " + std::to_string(page) + "/4"));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreen(linux_run, windows_run, "[      ]"));
  for (pty::PtySession* run : {&linux_run, &windows_run}) {
    run->SendText("accept");
    ASSERT_TRUE(run->WaitForText("[accept")) << run->Failure();
    run->SendKey(Key::kEnter);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreen(linux_run, windows_run, "eXit"));
  // F3 and its question, then Yes: both end with status 0.
  for (pty::PtySession* run : {&linux_run, &windows_run}) run->SendKey(Key::kF3);
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreen(linux_run, windows_run, "Do you want to exit now?"));
  for (pty::PtySession* run : {&linux_run, &windows_run}) run->SendKey(Key::kEnter);
  EXPECT_EQ(linux_run.WaitForExit(), 0) << linux_run.Failure();
  EXPECT_EQ(windows_run.WaitForExit(kWineStart), 0) << windows_run.Failure();
  EXPECT_TRUE(e2e::WorkDirectories(drive_c).empty());
}

TEST_F(WineE2eTest, TheHardDiskCopyHasTheFilesOfTheLinuxCopyAndStartsTheBatchFile) {
  const std::string program = Build("windows");
  pty::PtySession session;
  ASSERT_TRUE(StartWindows(session, program)) << session.Error();
  ASSERT_TRUE(session.WaitForText("Press ENTER to continue", kWineStart)) << session.Failure();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_NO_FATAL_FAILURE(e2e::StartCopyIntoNewFolder(session));
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 120s))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Do you want to install Wine Test now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Installation program", kWineStart)) << session.Failure();
  EXPECT_EQ(session.WaitForExit(kWineStart), 0) << session.Failure();

  // The files the Linux copy makes (tests/e2e/hdd_copy_test.cpp): disk 1 in DISK1\,
  // disk 2 in the destination itself, and the installation program beside disk 1's.
  const std::map<std::string, std::string> placed = {{"disk1", "SOFT/DISK1/"}, {"disk2", "SOFT/"}};
  std::vector<std::string> expected = {"SOFT/DISK1/INSTALL.BAT"};
  for (const auto& f : files) {
    const std::string copy = placed.at(f.disk) + f.path;
    expected.push_back(copy);
    SCOPED_TRACE(copy);
    EXPECT_EQ(testsupport::ReadFile(drive_c + "/" + copy), f.contents);
  }
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(drive_c + "/SOFT")) {
    if (entry.is_regular_file()) {
      found.push_back(fs::relative(entry.path(), drive_c).generic_string());
    }
  }
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(e2e::WorkDirectories(drive_c).empty());
}

TEST_F(WineE2eTest, MakesMasterDiskettesThatMtoolsAndFsckAccept) {
  const std::string program = Build("windows");
  tmp.WriteFile("A.img", "");
  pty::PtySession session;
  ASSERT_TRUE(StartWindows(session, program)) << session.Error();
  ASSERT_TRUE(session.WaitForText("Press ENTER to continue", kWineStart)) << session.Failure();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  session.SendKey(Key::kEnter);  // Create master diskettes
  ASSERT_TRUE(session.WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
      << session.Failure();
  session.SendKey(Key::kEnter);  // drive A
  const std::map<int, std::string> labels = {{1, "DISK_ONE"}, {2, "DISK_TWO"}};
  for (const auto& [disk, label] : labels) {
    ASSERT_TRUE(session.WaitForText("to create the disk #" + std::to_string(disk) + "/2..."))
        << session.Failure();
    if (disk == 2) {
      fs::rename(slot, tmp / "disk1.img");
      tmp.WriteFile("A.img", "");
    }
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText(
        "The disk number " + std::to_string(disk) + " has been successfully created.", 120s))
        << session.Failure();
    session.SendKey(Key::kEnter);
  }
  EXPECT_EQ(session.WaitForExit(kWineStart), 0) << session.Failure();

  testsupport::EnvScope skip_check("MTOOLS_SKIP_CHECK", "1");
  const std::map<int, std::string> images = {{1, tmp / "disk1.img"}, {2, slot}};
  for (const auto& [disk, image] : images) {
    SCOPED_TRACE(image);
    std::string listing;
    ASSERT_EQ(e2e::Capture({"mdir", "-i", image, "::"}, listing), 0) << listing;
    EXPECT_NE(listing.find("Volume in drive : is " + labels.at(disk)), std::string::npos)
        << listing;
    for (const auto& f : files) {
      if (f.disk != "disk" + std::to_string(disk)) continue;
      std::string contents;
      EXPECT_EQ(e2e::Capture({"mtype", "-i", image, std::string("::") + f.path}, contents, false),
                0);
      EXPECT_TRUE(contents == f.contents) << f.path << ": " << contents.size() << " bytes";
    }
    std::string report;
    EXPECT_EQ(e2e::Capture({"fsck.fat", "-n", image}, report), 0) << report;
  }
}

// Names that are harmless on Linux but leave the destination on Windows, or open a
// device: the stub refuses the payload and writes nothing outside the destination, the
// file before the bad entry included.
TEST_F(WineE2eTest, TheStubRefusesWindowsEscapesAndDeviceNames) {
  const auto stub = testsupport::ReadFile(windows_dir + "/quenby-sfx.exe");
  ASSERT_TRUE(stub.has_value());
  // A tag of this run's own, so that a file found outside can only come from it.
  const std::string tag = fs::path(tmp.path()).filename().string();
  const std::string wine_c = std::string(DERVANTO_SOURCE_DIR) + "/build/windows/wine/drive_c";
  struct Case {
    std::string entry;
    std::vector<std::string> outside;  // where the entry would have landed
  };
  const std::vector<Case> cases = {
      {"..\\" + tag + ".txt", {tmp / (tag + ".txt")}},
      {"sub\\..\\..\\" + tag + ".txt", {tmp / (tag + ".txt")}},
      {"C:\\" + tag + ".txt", {wine_c + "/" + tag + ".txt"}},
      {"C:" + tag + ".txt", {wine_c + "/" + tag + ".txt"}},
      {"\\" + tag + ".txt", {"/" + tag + ".txt"}},
      {"\\\\localhost\\c$\\" + tag + ".txt", {wine_c + "/" + tag + ".txt"}},
      {"NUL", {}},
      {"sub/con.txt", {}},
      {"name.", {}},
      {"name ", {}},
      {"file.txt:stream", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string folder = tmp.MakeDir("run-" + std::to_string(&c - cases.data()));
    const std::string payload = tmp.WriteFile(
        fs::path(folder).filename().string() + "/DISK1.EXE",
        tartest::PayloadOf(*stub, tartest::MakeTarGz({{.name = "GOOD.TXT", .data = "good"},
                                                      {.name = c.entry, .data = "bad"}})));
    const testsupport::ProgramRun run = testsupport::RunProgram(
        {std::string(DERVANTO_SOURCE_DIR) + "/scripts/wine-run.sh", payload, "-d", "-o",
         WinePath(folder + "/dest")},
        {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
    EXPECT_NE(run.status, 0) << run.out << run.err << run.failure;
    EXPECT_NE(run.err, "") << "no message";
    for (const std::string& place : c.outside) EXPECT_FALSE(fs::exists(place)) << place;
    // Inside the folder, only the payload and what the destination holds.
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "DISK1.EXE" || name == "dest") << name;
    }
  }
}

}  // namespace
