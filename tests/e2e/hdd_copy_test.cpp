// The hard disk copy of a real three-disk distribution, run in a pseudo-terminal: every
// file arrives with its bytes and mode, the installation program starts, and the work
// directory is gone after every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;
using namespace std::chrono_literals;

struct SourceFile {
  const char* disk;  // folder of the disk's files
  const char* path;  // inside it
  std::string contents;
  unsigned mode;
};

// Disk 1 lands in DISK1, disk 2 in DISK2, disk 3 in the destination itself.
const char* const kDescription = R"(ExeName = "hddtest1"
Version = "HDDT01"
ProductTitle = "Hdd Test"
LongDescription = "A three-disk test distribution"
CopyrightLine = "(C) Test"
DateCode = "3535"
LangCode = "US"
HDDCopy = true
InstallFile = "INSTALL.EXE"
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
DstSubDir = "DISK1"
Title = "Disk one"
Files = "disk1"

[[Disk]]
FileName = "DISK2.EXE"
DstSubDir = "DISK2"
Title = "Disk two"
Files = "disk2"

[[Disk]]
FileName = "DISK3.EXE"
DstSubDir = ""
Title = "Disk three"
Files = "disk3"
)";

class HddCopyE2eTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"hdde2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string program = tmp / "HDDTEST1.EXE";
  std::vector<SourceFile> files;

  void SetUp() override {
    std::string missing;
    ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx"}, missing))
        << missing << " is not built";
    files = {
        {"disk1", "INSTALL.EXE",
         "#!/bin/sh\necho started > \"$HDD_E2E_INSTALL_LOG\"\necho Installation program\nexit 0\n",
         0755},
        {"disk1", "README.TXT", "Read me.\r\n", 0644},
        {"disk1", "SUB/DATA.BIN", testsupport::NoiseBytes(300000, 1), 0600},
        {"disk2", "FILE2.DAT", testsupport::NoiseBytes(70000, 2), 0640},
        {"disk2", "EMPTY.DAT", "", 0644},
        {"disk3", "ROOT.TXT", "top level\n", 0444},
    };
    for (const auto& f : files) {
      tmp.WriteFile(std::string("src/") + f.disk + "/" + f.path, f.contents, f.mode);
      ::chmod((tmp / "src/" + f.disk + "/" + f.path).c_str(), f.mode);
    }
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
  }

  // From a shell that has written a line before the program, as in a real terminal.
  bool Start(pty::PtySession& session) {
    return session.Start(
        {.argv = {"/bin/sh", "-c", "echo Earlier shell output; exec \"$0\"", program},
         .environment = {{"DERVANTO_DRIVE_C", drive_c},
                         {"DERVANTO_CURRENT_DRIVE", "C"},
                         {"HDD_E2E_INSTALL_LOG", tmp / "install.log"}},
         .directory = drive_c});
  }

  // Notice, agreement and the menu's second item: the path dialog.
  void ReachPathDialog(pty::PtySession& session) {
    ASSERT_TRUE(Start(session)) << session.Error();
    ASSERT_TRUE(session.WaitForText("HDDTEST1")) << session.Failure();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    ASSERT_NO_FATAL_FAILURE(ChooseHardDisk(session));
  }

  void ChooseHardDisk(pty::PtySession& session) {
    ASSERT_NO_FATAL_FAILURE(e2e::WaitForMenu(session));
    session.SendKey(Key::kDown);
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText("Enter full path of location for extraction"))
        << session.Failure();
    // The default path shows in the field once the field waits for keys.
    ASSERT_TRUE(session.WaitForText("[C:\\SOFT")) << session.Failure();
  }

  std::vector<std::string> WorkDirectories() const { return e2e::WorkDirectories(drive_c); }
};

TEST_F(HddCopyE2eTest, CopiesEveryDiskAndStartsTheInstallation) {
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachPathDialog(session));
  session.SendKey(Key::kEnter);  // C:\SOFT, the default path
  ASSERT_TRUE(session.WaitForText("does not exist. Would you like to create it?"))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
      << session.Failure();
  EXPECT_TRUE(session.WaitForText("to C:\\SOFT.")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Do you want to install Hdd Test now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  // The installation program starts on a cleared screen with the cursor shown.
  EXPECT_FALSE(session.AlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.CookedModes());
  EXPECT_EQ(session.RowText(1), "Installation program") << session.ScreenDump();
  EXPECT_EQ(session.RowText(2), "") << session.ScreenDump();

  const std::map<std::string, std::string> placed = {
      {"disk1", "SOFT/DISK1/"}, {"disk2", "SOFT/DISK2/"}, {"disk3", "SOFT/"}};
  for (const auto& f : files) {
    const std::string copy = drive_c + "/" + placed.at(f.disk) + f.path;
    SCOPED_TRACE(copy);
    EXPECT_EQ(testsupport::ReadFile(copy), f.contents);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, f.mode);
  }
  EXPECT_EQ(testsupport::ReadFile(tmp / "install.log"), "started\n");
  EXPECT_TRUE(WorkDirectories().empty());
}

// The installation program cannot start: the run ends with status 1 after the message,
// also when the window has become too small for it and the user leaves with Esc.
TEST_F(HddCopyE2eTest, AFailedInstallationStartEndsWithOneAlsoFromASmallWindow) {
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachPathDialog(session));
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("does not exist. Would you like to create it?"))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
      << session.Failure();
  ASSERT_EQ(::chmod((drive_c + "/SOFT/DISK1/INSTALL.EXE").c_str(), 0644), 0);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Do you want to install Hdd Test now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("ERROR")) << session.Failure();
  session.Resize(24, 80);
  ASSERT_TRUE(session.WaitForText("press Esc to leave.")) << session.Failure();
  session.SendKey(Key::kEsc);
  EXPECT_EQ(session.WaitForExit(), 1) << session.Failure();
  EXPECT_FALSE(fs::exists(tmp / "install.log"));
  EXPECT_TRUE(WorkDirectories().empty());
}

TEST_F(HddCopyE2eTest, EscBackToTheMenuDoesNotUnpackAgain) {
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachPathDialog(session));
  EXPECT_EQ(WorkDirectories(), std::vector<std::string>{"~TMP0000"});
  session.SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(ChooseHardDisk(session));
  // A second unpacking would have made ~TMP0001 beside the first.
  EXPECT_EQ(WorkDirectories(), std::vector<std::string>{"~TMP0000"});

  session.SendKey(Key::kF3);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_TRUE(WorkDirectories().empty());
  EXPECT_FALSE(fs::exists(drive_c + "/SOFT"));
}

TEST_F(HddCopyE2eTest, TerminationRemovesTheWorkDirectory) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    pty::PtySession session;
    ASSERT_NO_FATAL_FAILURE(ReachPathDialog(session));
    ASSERT_FALSE(WorkDirectories().empty());
    session.Signal(signal_number);
    EXPECT_TRUE(session.WaitForExit().has_value()) << session.Failure();
    EXPECT_TRUE(WorkDirectories().empty());
  }
}

// While an extractor runs: a signal from outside ends it first and then the program; the
// keyboard's Ctrl+C is the extractor's, and the program goes on; Ctrl+Z stops both, and
// after the continue the program's screen is back under the extractor.
TEST_F(HddCopyE2eTest, SignalsDuringAnExtraction) {
  // One disk whose extractor records its process and then takes its time.
  tmp.WriteFile(
      "slow/SLOW.EXE",
      "#!/bin/sh\necho $$ > \"$HDD_E2E_CHILD_PID\"\nsleep 30\necho late > \"$4/LATE.TXT\"\n", 0755);
  program = tmp / "SLOW.EXE";
  ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, R"(ExeName = "hddtest1"
HDDCopy = true
DftDstPath = "C:\\SLOW"

[[Disk]]
FileName = "DISK1.EXE"
Payload = "../slow/SLOW.EXE"
)",
                                    program));
  const std::string pid_file = tmp / "child.pid";
  const struct {
    const char* how;
    int signal_number;  // from outside; 0: typed
    const char* typed;
  } cases[] = {{"SIGTERM", SIGTERM, ""},
               {"SIGINT", SIGINT, ""},
               {"SIGQUIT", SIGQUIT, ""},
               {"Ctrl+C", 0, "\x03"},
               {"Ctrl+Z, then the continue", SIGTERM, "\x1a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(pid_file);
    pty::PtySession session;
    ASSERT_TRUE(session.Start({.argv = {program},
                               .environment = {{"DERVANTO_DRIVE_C", drive_c},
                                               {"DERVANTO_CURRENT_DRIVE", "C"},
                                               {"HDD_E2E_CHILD_PID", pid_file}},
                               .directory = drive_c,
                               .job_control = true}))
        << session.Error();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    session.SendKey(Key::kDown);
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText("[C:\\SLOW")) << session.Failure();
    session.SendKey(Key::kEnter);
    if (!fs::exists(drive_c + "/SLOW")) {
      ASSERT_TRUE(session.WaitForText("does not exist. Would you like to create it?"))
          << session.Failure();
      session.SendKey(Key::kEnter);
    }
    ASSERT_TRUE(
        session.WaitFor([&] { return testsupport::ReadFile(pid_file).value_or("").size() > 1; },
                        "the extractor's start"))
        << session.Failure();
    const pid_t child = std::stoi(*testsupport::ReadFile(pid_file));

    if (std::string(c.typed) == "\x1a") {
      // The screen as the program drew it before it started the extractor: the extractor's
      // start can be seen before the terminal has shown the whole of that window, whose
      // bottom edge (below the "Running:" line) is drawn last.
      ASSERT_TRUE(session.WaitFor(
          [&] {
            const std::string screen = session.ScreenDump();
            const std::size_t running = screen.find("Running: ");
            return running != std::string::npos &&
                   screen.find("\u2518", running) != std::string::npos;
          },
          "the whole extraction window"))
          << session.Failure();
      const std::string before = session.ScreenDump();
      session.SendText(c.typed);
      ASSERT_TRUE(session.WaitForStopped()) << session.Failure();
      session.Pump();
      EXPECT_FALSE(session.AlternateScreen());
      EXPECT_TRUE(session.CookedModes());
      ::kill(-session.Pid(), SIGCONT);  // the whole job, as the shell's fg does
      EXPECT_TRUE(
          session.WaitFor([&] { return session.ScreenDump() == before; }, "the screen again"))
          << "before:\n"
          << before << session.Failure();
      EXPECT_TRUE(session.CookedModes()) << "the extractor has the terminal";
    }
    if (c.signal_number != 0) {
      session.Signal(c.signal_number);
      EXPECT_EQ(session.WaitForExit(), 128 + c.signal_number) << session.Failure();
      EXPECT_TRUE(session.CookedModes());
      EXPECT_FALSE(session.AlternateScreen());
    } else {
      session.SendText(c.typed);
      ASSERT_TRUE(session.WaitForText("ERROR")) << session.Failure();
      EXPECT_TRUE(session.Running());
      session.SendKey(Key::kEnter);
      ASSERT_TRUE(session.WaitForText("Enter full path of location for extraction"))
          << session.Failure();
      session.SendKey(Key::kF3);
      ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
      session.SendKey(Key::kEnter);
      EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
    }
    EXPECT_TRUE(e2e::ProcessEnded(child)) << "the extractor outlived the program";
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_FALSE(fs::exists(drive_c + "/SLOW/LATE.TXT"));
  }
}

TEST_F(HddCopyE2eTest, FailedExtractionKeepsTheFieldAndCleansUp) {
  // A file where the destination directory should be: the extractor cannot write there.
  tmp.WriteFile("c/SOFT", "in the way");
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachPathDialog(session));
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("ERROR", 60s)) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForTextGone("ERROR")) << session.Failure();
  EXPECT_TRUE(session.WaitForText("Enter full path of location for extraction"))
      << session.Failure();
  session.SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(e2e::WaitForMenu(session));
  session.SendKey(Key::kEsc);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_TRUE(WorkDirectories().empty());
  EXPECT_EQ(testsupport::ReadFile(drive_c + "/SOFT"), "in the way");
}

}  // namespace

namespace {

// Started from a read-only medium (the program's directory is the current drive D: and
// takes no directory): the work directory goes to TMPDIR and the copy runs as usual. Root
// writes into any directory, so for root the medium is a read-only bind mount of its own
// mount namespace.
TEST_F(HddCopyE2eTest, AStartFromAReadOnlyMediumCopiesEveryDisk) {
  const std::string medium = tmp.MakeDir("medium");
  const std::string system_tmp = tmp.MakeDir("systmp");
  fs::copy_file(program, medium + "/HDDTEST1.EXE");
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    std::string output;
    if (e2e::Capture({"unshare", "-rm", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\"", medium},
                     output) != 0) {
      GTEST_SKIP() << "no read-only bind mount here: " << output;
    }
    argv = {"unshare",
            "-rm",
            "sh",
            "-c",
            "mount --bind -o ro \"$0\" \"$0\" && cd \"$0\" && exec ./HDDTEST1.EXE",
            medium};
  } else {
    ASSERT_EQ(::chmod(medium.c_str(), 0555), 0);
    argv = {medium + "/HDDTEST1.EXE"};
  }
  pty::PtySession session;
  ASSERT_TRUE(session.Start({.argv = argv,
                             .environment = {{"DERVANTO_DRIVE_C", drive_c},
                                             {"DERVANTO_DRIVE_D", medium},
                                             {"DERVANTO_CURRENT_DRIVE", "D"},
                                             {"TMPDIR", system_tmp},
                                             {"HDD_E2E_INSTALL_LOG", tmp / "install.log"}},
                             .directory = medium}))
      << session.Error();
  ASSERT_TRUE(session.WaitForText("HDDTEST1")) << session.Failure();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_NO_FATAL_FAILURE(ChooseHardDisk(session));
  EXPECT_EQ(e2e::WorkDirectories(system_tmp), std::vector<std::string>{"~TMP0000"});
  session.SendKey(Key::kEnter);  // C:\SOFT
  ASSERT_TRUE(session.WaitForText("does not exist. Would you like to create it?"))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Do you want to install Hdd Test now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();

  const std::map<std::string, std::string> placed = {
      {"disk1", "SOFT/DISK1/"}, {"disk2", "SOFT/DISK2/"}, {"disk3", "SOFT/"}};
  for (const auto& f : files) {
    EXPECT_EQ(testsupport::ReadFile(drive_c + "/" + placed.at(f.disk) + f.path), f.contents)
        << f.path;
  }
  EXPECT_EQ(testsupport::ReadFile(tmp / "install.log"), "started\n");
  EXPECT_TRUE(fs::is_empty(system_tmp)) << "the work directory was left behind";
  EXPECT_EQ(std::vector<std::string>{"HDDTEST1.EXE"}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(medium)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }());
}

}  // namespace

namespace {

// One byte changed in disk 3's archive (the last payload ends just before the data file's
// closing signature and length, 8 bytes, and its own trailer, 24): the first delivery
// does not start, the message names disk 3, and nothing is written anywhere.
TEST_F(HddCopyE2eTest, ADamagedPayloadStartsNoDelivery) {
  {
    std::fstream file(program, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file);
    file.seekg(-(8 + 24 + 10), std::ios::end);
    const char byte = static_cast<char>(file.get());
    file.seekp(-(8 + 24 + 10), std::ios::end);
    file.put(static_cast<char>(byte ^ 0x5A));
    ASSERT_TRUE(file.flush());
  }
  pty::PtySession session;
  ASSERT_TRUE(Start(session)) << session.Error();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  session.SendKey(Key::kDown);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The data of disk #3/3 is damaged.")) << session.Failure();
  EXPECT_EQ(session.ScreenDump().find("Enter full path of location"), std::string::npos);
  session.SendKey(Key::kEnter);
  EXPECT_TRUE(session.WaitForExit().has_value()) << session.Failure();
  EXPECT_TRUE(fs::is_empty(drive_c)) << "nothing is written before the check";
}

// A destination drive without the room for every disk's files is refused with the full
// drive's own words before anything is made on it.
TEST_F(HddCopyE2eTest, ADestinationWithoutRoomIsRefusedBeforeAnythingIsWritten) {
  const testsupport::SmallVolume volume(tmp, "256k");
  if (!volume.mounted()) GTEST_SKIP() << "no small tmpfs here";
  const std::string drive_d = tmp.MakeDir("d");
  pty::PtySession session;
  ASSERT_TRUE(session.Start({.argv = {program},
                             .environment = {{"DERVANTO_DRIVE_C", volume.path()},
                                             {"DERVANTO_DRIVE_D", drive_d},
                                             {"DERVANTO_CURRENT_DRIVE", "D"}},
                             .directory = drive_d}))
      << session.Error();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_NO_FATAL_FAILURE(ChooseHardDisk(session));
  session.SendKey(Key::kEnter);  // C:\SOFT
  ASSERT_TRUE(session.WaitForText("The disk C: is full. Please free some space"))
      << session.Failure();
  EXPECT_TRUE(session.WaitForText("or choose another drive.")) << session.Failure();
  EXPECT_TRUE(fs::is_empty(volume.path())) << "nothing is written before the check";
  session.SendKey(Key::kEnter);
  // Back in the field, as after a full drive during the copy.
  ASSERT_TRUE(session.WaitForTextGone("or choose another drive.")) << session.Failure();
  session.SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(e2e::WaitForMenu(session));
  session.SendKey(Key::kF3);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_TRUE(fs::is_empty(volume.path()));
  EXPECT_TRUE(e2e::WorkDirectories(drive_d).empty());
}

}  // namespace
