// Windows distributions built on Linux: --target windows takes Windows programs (here
// stand-ins with real PE headers) and refuses a mix of Windows and Linux programs, an
// output that is no .EXE and payload names a Windows folder cannot hold; inspect shows
// the target; the programs are found in windows/ beside quenby-pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/datafile_maker.h"
#include "tests/support/fake_windows_program.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "unattended/examine.h"

namespace {

namespace fs = std::filesystem;
using pack::Target;
using testsupport::TempDir;

// The Linux programs of this build are for the machine the test runs on (x86-64, or
// aarch64 under qemu).
#if defined(__aarch64__)
const std::string kOwnElf = "ELF 64-bit AArch64";
#else
// Used for any machine other than aarch64. The text has to match the builder's own wording,
// because the refusals below are compared with it inside them.
const std::string kOwnElf = "ELF 64-bit x86-64";
#endif

constexpr const char kDescription[] =
    "ExeName = \"winset\"\n"
    "LangCode = \"US\"\n"
    "InstallFile = \"SETUP.BAT\"\n"
    "[[Disk]]\n"
    "FileName = \"DISK1.EXE\"\n"
    "Files = \"files\"\n";

class PackWindowsTarget : public testing::Test {
 protected:
  // Runs before each test and gives it a sound description with sound files, so that a refusal
  // comes from the programs or names the test puts in.
  void SetUp() override {
    dir_.WriteFile("files/SETUP.BAT", "@echo off\r\n", 0755);
    dir_.WriteFile("files/README.TXT", "read me\r\n");
    description_ = dir_.WriteFile("dist.toml", kDescription);
    windows_runtime_ = dir_.WriteFile("quenby.exe", testsupport::FakeWindowsProgram("runtime"));
    windows_stub_ = dir_.WriteFile("quenby-sfx.exe", testsupport::FakeWindowsProgram("stub"));
  }

  // Takes the programs and the target separately so that a test can pair them wrongly on purpose.
  // The output is a name inside the fixture's directory, not a full path.
  pack::BuildOptions Options(Target target, std::string runtime, std::string stub,
                             std::string output = "WINSET.EXE") const {
    pack::BuildOptions o;
    o.description = description_;
    o.output = dir_ / output;
    o.runtime = std::move(runtime);
    o.stub = std::move(stub);
    o.target = target;
    return o;
  }

  TempDir dir_{"pack-windows"};
  // Full paths, empty until SetUp has written the files.
  std::string description_, windows_runtime_, windows_stub_;
};

// Follows one good build through each way of looking at it: the text report, the JSON report, and
// the two commands that would have to run the payloads.
TEST_F(PackWindowsTarget, BuildsFromWindowsProgramsAndInspectShowsTheTarget) {
  std::string error;
  ASSERT_TRUE(pack::BuildProgram(Options(Target::kWindows, windows_runtime_, windows_stub_), error))
      << error;
  unattended::TextOutput out, err;
  EXPECT_EQ(unattended::Inspect(dir_ / "WINSET.EXE", out, err), 0) << out.str() << err.str();
  // The first text spans two lines, so it also fixes that the target stands directly below the
  // runtime.
  for (const char* shown :
       {"Runtime: Windows PE32+ x86-64\nTarget: windows\n", "Program          Windows PE32+ x86-64",
        "SETUP.BAT", "All checks passed."})
    EXPECT_NE(out.str().find(shown), std::string::npos) << shown << "\n" << out.str();
  // Fresh outputs, so the JSON is not searched together with the text report from before.
  unattended::TextOutput json, json_err;
  EXPECT_EQ(unattended::InspectJson(dir_ / "WINSET.EXE", json, json_err), 0) << json_err.str();
  EXPECT_NE(json.str().find("\"target\": \"windows\""), std::string::npos) << json.str();
  // Its payloads do not start here: extract and images say where to run them and make
  // nothing.
  for (const char* command : {"extract", "images"}) {
    SCOPED_TRACE(command);
    // Output and errors are captured apart here, since the refusal has to appear among the errors.
    const testsupport::ProgramRun run = testsupport::RunProgram(
        {testsupport::BinDir() + "/quenby-pack", command, dir_ / "WINSET.EXE", "-o", dir_ / "out"},
        {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
    EXPECT_EQ(run.status, 1);
    // The division binds tighter than the plus, so the path is joined first and the message is
    // then added to it as text.
    EXPECT_NE(run.err.find(dir_ / "WINSET.EXE" +
                           ": a distribution for windows: its payloads run there only; extract "
                           "or image it there (WINSET.EXE --extract DIR --accept"),
              std::string::npos)
        << run.err;
    // Checked after each command, so the second one also starts without the directory.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

TEST_F(PackWindowsTarget, AMixOfSystemsOrAnOutputThatIsNoExeIsRefused) {
  const std::string linux_runtime = testsupport::RuntimePath();
  const std::string linux_stub = testsupport::StubPath();
  // Two separate rules are at work: the runtime must suit the target, and the stub must be for the
  // same system as the runtime. In the case of a Windows runtime for Linux both programs are
  // Windows ones and agree with each other, so only the first rule can refuse them.
  const struct {
    const char* name;
    pack::BuildOptions options;
    std::string refusal;
  } cases[] = {
      {"a Linux stub for Windows", Options(Target::kWindows, windows_runtime_, linux_stub),
       "the payload stub " + linux_stub + ": " + kOwnElf +
           ", not a program of the runtime's system (Windows PE32+ x86-64)"},
      {"a Linux runtime for Windows", Options(Target::kWindows, linux_runtime, windows_stub_),
       linux_runtime + ": the runtime is " + kOwnElf + ", not a Windows x86-64 program"},
      {"a Windows runtime for Linux", Options(Target::kLinux, windows_runtime_, windows_stub_),
       windows_runtime_ +
           ": the runtime is Windows PE32+ x86-64, not an ELF executable (a Windows runtime: "
           "build with --target windows)"},
      {"a Windows stub for Linux", Options(Target::kLinux, linux_runtime, windows_stub_),
       "the payload stub " + windows_stub_ +
           ": Windows PE32+ x86-64, not a program of the runtime's system (" + kOwnElf + ")"},
      {"no .EXE", Options(Target::kWindows, windows_runtime_, windows_stub_, "WINSET.BIN"),
       dir_ / "WINSET.BIN" + ": a Windows distribution is an .EXE program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(pack::BuildProgram(c.options, error));
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    // No case may leave an output, not even a partial one.
    EXPECT_FALSE(fs::exists(c.options.output));
  }
}

TEST_F(PackWindowsTarget, APayloadWithNamesAWindowsFolderCannotHoldIsRefusedForWindowsOnly) {
  // Device names are sound 8.3 names, so a diskette and a Linux folder take them.
  auto file = [](const char* name) {
    // One byte of content is enough, as only the names matter here.
    tartest::TarEntry e;
    e.name = name;
    e.data = "x";
    return e;
  };
  // Two entries with device names, one of them in a sub-directory, and one good name that must not
  // be reported.
  const std::string archive =
      tartest::MakeTarGz({file("NUL"), file("SUB/CON.TXT"), file("OK.TXT")});
  const std::string windows_payload = dir_.WriteFile(
      "WREADY.EXE", tartest::PayloadOf(testsupport::FakeWindowsProgram(), archive), 0755);
  // The same archive behind the Linux stub. The two payloads differ only in the program in front,
  // so a different answer can come only from the system they are meant for.
  const std::string linux_payload = dir_.WriteFile(
      "LREADY.EXE",
      tartest::PayloadOf(testsupport::ReadFile(testsupport::StubPath()).value_or(""), archive),
      0755);
  // Rewrites the same ready.toml at each call, so the build for one payload has to be finished
  // before the next call. Payload is the fourth line of the text, which gives the 4 in the
  // expected refusal.
  auto with_payload = [&](const std::string& payload) {
    return dir_.WriteFile("ready.toml", std::string("ExeName = \"winset\"\n[[Disk]]\n"
                                                    "FileName = \"DISK1.EXE\"\nPayload = \"") +
                                            payload + "\"\n");
  };
  std::string error;
  pack::BuildOptions windows = Options(Target::kWindows, windows_runtime_, windows_stub_);
  windows.description = with_payload(windows_payload);
  EXPECT_FALSE(pack::BuildProgram(windows, error));
  // Every entry a Windows folder refuses, each with its fix.
  const std::string start = windows.description + ":4: Disk 1 Payload: " + windows_payload +
                            ": an extraction refuses an entry: ";
  const std::string fix = "; rename or remove it and pack the payload again";
  // Compares the whole message, not a part of it. That proves that OK.TXT is not mentioned, that
  // the entries come in archive order, and that each line repeats the full place, with no line
  // break after the last. For SUB/CON.TXT the reason names the part at fault, CON.TXT.
  EXPECT_EQ(error, start + "\"NUL\": \"NUL\" is a device name on Windows" + fix + "\n" + start +
                       "\"SUB/CON.TXT\": \"CON.TXT\" is a device name on Windows" + fix);
  pack::BuildOptions linux =
      Options(Target::kLinux, testsupport::RuntimePath(), testsupport::StubPath(), "LINUX.EXE");
  linux.description = with_payload(linux_payload);
  EXPECT_TRUE(pack::BuildProgram(linux, error)) << error;

  // verify finds the same in a distribution whose runtime is a Windows program, and
  // nothing in one whose runtime is the Linux one.
  for (const bool for_windows : {true, false}) {
    SCOPED_TRACE(for_windows ? "windows" : "linux");
    auto recipe = testsupport::OneDiskRecipe();
    const auto payload = testsupport::ReadFile(for_windows ? windows_payload : linux_payload);
    ASSERT_TRUE(payload.has_value());
    recipe.disks[0].payload.assign(payload->begin(), payload->end());
    const std::string program = dir_ / "VERIFY.EXE";
    // The last argument chooses the program in front of the data file, and that is what decides
    // which system's rules verify applies.
    ASSERT_TRUE(testsupport::WriteProgramFile(
        program, recipe, error, for_windows ? windows_runtime_ : testsupport::RuntimePath()))
        << error;
    unattended::TextOutput err;
    const int status = unattended::Verify(program, err);
    if (for_windows) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.str().find("disk 1 payload: an extraction refuses an entry: \"NUL\": \"NUL\" "
                               "is a device name on Windows"),
                std::string::npos)
          << err.str();
    } else {
      // The same names in the Linux distribution must give no finding, just as the Linux build
      // above accepted them.
      EXPECT_EQ(status, 0) << err.str();
    }
  }
}

// A disk's files pass rules stricter than a Windows folder's (8.3 names, no devices), for
// every target; each file that breaks them is told in the one run, with what to change.
TEST_F(PackWindowsTarget, EveryFileNameAWindowsFolderCannotHoldIsToldInOneRun) {
  // BAD|DIR is listed twice, once for the folder and once within the path of a file in it, and
  // each must be told for its own name. This makes eight refusals in all.
  const char* const names[] = {"NUL.TXT", "SUB/aux",   "A:B.TXT", "NAME.",
                               "TRAIL ",  "WHAT?.TXT", "BAD|DIR", "BAD|DIR/CON.DAT"};
  for (const char* name : names)
    if (std::string_view(name) != "BAD|DIR") dir_.WriteFile(std::string("files/") + name, "x");
  // The folder's fault must not spread to a good name inside it. A line for this file would bring
  // the count below to nine.
  dir_.WriteFile("files/BAD|DIR/INNER.TXT", "a sound name in a folder told for its own");
  std::string error;
  EXPECT_FALSE(
      pack::BuildProgram(Options(Target::kWindows, windows_runtime_, windows_stub_), error));
  const std::string start = description_ + ":6: Disk 1 Files: " + (dir_ / "files/");
  std::vector<std::string> lines;
  // Splits the message at its line breaks. At the last line find gives no position and the minimum
  // turns that into the end of the text; the next start is then past the size and the loop ends.
  // For "a\nb" the starts are 0, 2 and 4, which gives two lines. A line break at the very end
  // would add an empty line and fail the count.
  for (std::size_t at = 0; at <= error.size();) {
    const std::size_t end = std::min(error.find('\n', at), error.size());
    lines.push_back(error.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(lines.size(), std::size(names)) << error;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto told = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      // The colon after the name matters: without it the line for BAD|DIR/CON.DAT would also match
      // the search for BAD|DIR.
      return line.rfind(start + name + ": ", 0) == 0;
    });
    // Has to stop the test when nothing is found, because the next check reads through the
    // iterator.
    ASSERT_NE(told, lines.end()) << error;
    // Which of the two reasons applies depends on the name, and either will do; the order of the
    // lines is not checked.
    EXPECT_TRUE(told->find("not a valid 8.3 file name: ") != std::string::npos ||
                told->find("names a DOS device: the file could not be written under it on DOS "
                           "or Windows; rename it") != std::string::npos)
        << *told;
  }
  EXPECT_FALSE(fs::exists(dir_ / "WINSET.EXE"));
}

TEST_F(PackWindowsTarget, TheCommandFindsTheWindowsProgramsInWindowsBesideIt) {
  // A copy of quenby-pack with windows/ beside it, as the build tree has.
  fs::create_directories(dir_ / "bin/windows");
  // The program is copied so that it looks beside the copy, where the test controls what windows/
  // holds, and not in the build tree.
  fs::copy_file(testsupport::BinDir() + "/quenby-pack", dir_ / "bin/quenby-pack");
  fs::permissions(dir_ / "bin/quenby-pack", fs::perms(0755));
  const std::vector<std::string> build = {dir_ / "bin/quenby-pack", description_, "-o",
                                          dir_ / "WINSET.EXE",      "--target",   "windows"};
  testsupport::RunOptions capture{.output = testsupport::Sink::kCapture,
                                  .errors = testsupport::Sink::kCapture};
  // The first run meets an empty windows/ directory and must name the full path where it looked.
  testsupport::ProgramRun run = testsupport::RunProgram(build, capture);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quenby-pack: --target windows: no windows quenby.exe in " +
                         (dir_ / "bin/windows/quenby.exe")),
            std::string::npos)
      << run.err;

  // With both programs in place the very same command must succeed, which shows that their absence
  // was the sole reason for the refusal.
  fs::copy_file(windows_runtime_, dir_ / "bin/windows/quenby.exe");
  fs::copy_file(windows_stub_, dir_ / "bin/windows/quenby-sfx.exe");
  run = testsupport::RunProgram(build, capture);
  ASSERT_EQ(run.status, 0) << run.err;
  // Inspects the result with the copied program, to confirm that the target given on the command
  // line reached the output.
  run =
      testsupport::RunProgram({dir_ / "bin/quenby-pack", "inspect", dir_ / "WINSET.EXE"}, capture);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Target: windows"), std::string::npos) << run.out;
}

}  // namespace
