// What cannot run beside the runtime: verify and inspect find a payload that is a text
// file or a program for another machine, and the builder refuses one as Payload and a
// stub built for another machine; inspect shows each program's architecture.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "unattended/examine.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// The built programs are for the machine this test runs on; the foreign one is the other
// machine the builder knows, so that the cases hold in the aarch64 build (under qemu) too.
struct Machine {
  std::uint8_t elf_code;  // e_machine, little endian, below 256 for both
  const char* name;
};
constexpr Machine kX86_64{62, "ELF 64-bit x86-64"};
constexpr Machine kAArch64{183, "ELF 64-bit AArch64"};
#if defined(__aarch64__)
constexpr Machine kOwn = kAArch64, kForeign = kX86_64;
#else
constexpr Machine kOwn = kX86_64, kForeign = kAArch64;
#endif

// The real stub with its ELF machine changed to the foreign one (e_machine at offset 18).
Bytes ForeignStub() {
  Bytes stub;
  std::string error;
  EXPECT_TRUE(testsupport::ReadBytes(testsupport::StubPath(), stub, error)) << error;
  if (stub.size() > 20) {
    stub[18] = kForeign.elf_code;
    stub[19] = 0;
  }
  return stub;
}

TEST(PackArchitecture, VerifyAndInspectFindPayloadsThatCannotRun) {
  TempDir dir("arch");
  const struct {
    const char* name;
    Bytes payload;
    std::string problem;  // empty: none
  } cases[] = {
      {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't', ' ',
                            'f', 'i', 'l', 'e', ' ', 'h', 'e', 'r', 'e', '\n'},
       std::string("disk 1 payload: not a program, not a program of the runtime's system (") +
           kOwn.name + ")"},
      {"a program for another machine", ForeignStub(),
       std::string("disk 1 payload: ") + kForeign.name + ", not a program of the runtime's system"},
      {"a script", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto recipe = testsupport::OneDiskRecipe();
    recipe.disks[0].payload = c.payload;
    const std::string path = dir / "PROG.EXE";
    std::string error;
    ASSERT_TRUE(testsupport::WriteProgramFile(path, recipe, error, testsupport::RuntimePath()))
        << error;
    unattended::TextOutput err;
    const int status = unattended::Verify(path, err);
    if (c.problem.empty()) {
      EXPECT_EQ(status, 0) << err.str();
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.str().find(c.problem), std::string::npos) << err.str();
    }
    unattended::TextOutput out, inspect_err;
    (void)unattended::Inspect(path, out, inspect_err);
    EXPECT_NE(out.str().find(std::string("Runtime: ") + kOwn.name), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  Program"), std::string::npos) << out.str();
    // The command a shipper runs says the same.
    const testsupport::ProgramRun run = testsupport::RunProgram(
        {testsupport::BinDir() + "/quenby-pack", "verify", path},
        {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
    EXPECT_EQ(run.status, status) << run.err;
    if (!c.problem.empty()) {
      EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    }
  }
}

TEST(PackArchitecture, TheBuilderRefusesATextPayloadAndAForeignStub) {
  TempDir dir("archbuild");
  dir.WriteFile("files/A.TXT", "a\n");
  dir.WriteFile("notes.txt", "these are notes, not a program\n", 0755);
  std::string error;
  ASSERT_TRUE(testsupport::WriteBytes(dir / "foreign-sfx", ForeignStub(), error)) << error;
  const std::string header = "ExeName = \"arch\"\n";
  const struct {
    const char* name;
    std::string disk;
    std::string stub;
    std::string message;
  } cases[] = {
      {"text file as Payload", "[[Disk]]\nFileName = \"D.EXE\"\nPayload = \"notes.txt\"\n",
       testsupport::StubPath(),
       "dist.toml:6: Disk 1 Payload: " + (dir / "notes.txt") +
           ": not a program, not a program of the runtime's system (" + kOwn.name + ")"},
      {"stub for another machine", "[[Disk]]\nFileName = \"D.EXE\"\nFiles = \"files\"\n",
       dir / "foreign-sfx",
       "the payload stub " + (dir / "foreign-sfx") + ": " + kForeign.name + ", not a program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("dist.toml", header + "\n\n" + c.disk);
    pack::BuildOptions options;
    options.description = dir / "dist.toml";
    options.output = dir / "OUT.EXE";
    options.runtime = testsupport::RuntimePath();
    options.stub = c.stub;
    EXPECT_FALSE(pack::BuildProgram(options, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
