// The builder's checks of a packed payload's entries are the stub's: verify, inspect and
// the builder (for a description's Payload) find every entry an extraction would refuse,
// so that "All checks passed" means none will be.
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fat12/fat12.h"
#include "platform/fat12_file.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/result_message.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "unattended/examine.h"

namespace {

using tartest::File;
using tartest::TarEntry;
using testsupport::TempDir;

// Stores 4096 bytes of data but declares the given size, with one region at offset 0, so the rest
// of the file is a hole. A file declared as 2^62 bytes therefore costs no more archive data than a
// small one. The size should be at least 4096, or the region would reach past the end of the file.
TarEntry Sparse(std::string name, std::int64_t size) {
  TarEntry e = File(std::move(name), std::string(4096, 's'));
  e.size = size;
  e.regions = {{0, 4096}};
  return e;
}

// Each level adds two characters, so Deep(2) is D/D/F.TXT and Deep(30000) is 60,005 characters
// long. Every part is a valid 8.3 name, which leaves the depth as the fault to be found.
std::string Deep(std::size_t levels) {
  std::string name;
  for (std::size_t i = 0; i < levels; ++i) name += "D/";
  return name + "F.TXT";
}

// Packs the entries with the stub into one payload. The function returns a value, so it can't use
// ASSERT: an unreadable stub is recorded as a failure and the test goes on with an empty one.
std::string PayloadOf(const std::vector<TarEntry>& entries) {
  const auto stub = testsupport::ReadFile(testsupport::StubPath());
  EXPECT_TRUE(stub.has_value()) << testsupport::StubPath();
  return tartest::PayloadOf(stub.value_or(""), tartest::MakeTarGz(entries));
}

// One entry and the verdicts on it. The two verdicts are separate: a file too large for a diskette
// has a finding from verify, and yet the builder takes it.
struct Case {
  const char* what;
  TarEntry entry;
  const char* finding;  // what verify says; null when every check passes
  bool builder_takes;   // a file only too large for a diskette: carried for the hard disk
};

std::vector<Case> Cases() {
  TarEntry link;
  link.name = "LINK.TXT";
  link.type = AE_IFLNK;
  link.link = "/etc/passwd";
  // The three sparse sizes fall on either side of two limits. A 1.44 Mb diskette has 1,474,560
  // bytes, so 1,000,000 fits and 1,600,000 does not, while 2^62 is also far beyond the 32-bit size
  // field of a FAT directory entry.
  return {
      {"a sound tree", File("SUB/DEEPER/OK.TXT"), nullptr, true},
      {"a sparse file a diskette holds", Sparse("SPARSE.BIN", 1000000), nullptr, true},
      {"dot-dot", File("../EVIL.TXT"), "\"../EVIL.TXT\" leaves the destination", false},
      {"absolute", File("/tmp/EVIL.TXT"), "has an absolute name", false},
      {"symbolic link", link, "is a symbolic link", false},
      {"not an 8.3 name", File("LONGNAME.TEXT"), "is not a valid 8.3 name", false},
      {"30,000 directories deep", File(Deep(30000)), "deeper than the destination allows", false},
      {"no DOS file is that large", Sparse("HUGE.BIN", std::int64_t{1} << 62),
       "is larger than the destination holds: 4611686018427387904 bytes", false},
      {"larger than a diskette", Sparse("BIG.BIN", 1600000),
       "no diskette holds an entry: \"BIG.BIN\"", true},
  };
}

TEST(PackEntryChecks, VerifyAndInspectFindEveryEntryTheStubRefuses) {
  TempDir dir("pack-entries");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    auto recipe = testsupport::OneDiskRecipe();
    // A sound entry comes first, so the checks have to go on past it to reach the one under test.
    const std::string payload = PayloadOf({File("FIRST.TXT"), c.entry});
    // The payload goes straight into the recipe, not through pack::BuildProgram, which refuses
    // most of these entries; verify and inspect need a program that contains them.
    recipe.disks[0].payload.assign(payload.begin(), payload.end());
    const std::string program = dir / "PROG.EXE";
    std::string error;
    ASSERT_TRUE(testsupport::WriteProgramFile(program, recipe, error)) << error;

    // The outputs are new for each case, so text left by an earlier one can't satisfy the searches
    // below.
    unattended::TextOutput verify_err;
    const int verified = unattended::Verify(program, verify_err);
    unattended::TextOutput out, err;
    const int inspected = unattended::Inspect(program, out, err);
    if (c.finding == nullptr) {
      EXPECT_EQ(verified, 0) << verify_err.str();
      EXPECT_NE(out.str().find("All checks passed."), std::string::npos) << out.str();
      continue;
    }
    EXPECT_EQ(verified, 1);
    EXPECT_NE(verify_err.str().find("disk 1 payload: "), std::string::npos) << verify_err.str();
    EXPECT_NE(verify_err.str().find(c.finding), std::string::npos) << verify_err.str();
    EXPECT_EQ(inspected, 1);
    // Inspect lists its problems in its normal output, so both the missing success line and the
    // PROBLEM line are looked for in out, not in err.
    EXPECT_EQ(out.str().find("All checks passed."), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(std::string("PROBLEM: disk 1 payload: ")), std::string::npos);
    // The bound matters for the deep case, whose name alone has 60,005 characters.
    EXPECT_LT(verify_err.str().size(), 1000u) << "the name is shortened";
  }
}

TEST(PackEntryChecks, TheBuilderRefusesAPayloadWhoseExtractionWouldStop) {
  TempDir dir("pack-entries");
  const std::string description = dir.WriteFile("dist.toml",
                                                "ExeName = \"abcd1234\"\n"
                                                "LangCode = \"US\"\n"
                                                "[[Disk]]\n"
                                                "FileName = \"DISK1.EXE\"\n"
                                                "Payload = \"ready.exe\"\n");  // line 5
  // The description stays the same for all cases; only the ready.exe it names is written anew
  // before each build.
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("ready.exe", PayloadOf({File("FIRST.TXT"), c.entry}), 0755);
    pack::BuildOptions options;
    options.description = description;
    options.output = dir / "OUT.EXE";
    options.runtime = testsupport::RuntimePath();
    options.stub = testsupport::StubPath();
    std::string error;
    const bool built = pack::BuildProgram(options, error);
    EXPECT_EQ(built, c.builder_takes) << error;
    if (!c.builder_takes) {
      EXPECT_EQ(error.rfind(description + ":5: Disk 1 Payload: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.finding), std::string::npos) << error;
    }
  }
}

TEST(PackEntryChecks, ImagesWriteASparseFileWholeAndStopAtOneNoDisketteHolds) {
  TempDir dir("pack-entries");
  const std::string description = dir.WriteFile("dist.toml",
                                                "ExeName = \"abcd1234\"\n"
                                                "LangCode = \"US\"\n"
                                                "[[Disk]]\n"
                                                "FileName = \"DISK1.EXE\"\n"
                                                "Payload = \"ready.exe\"\n");
  struct ImageCase {
    std::int64_t size;
    int status;
  };
  for (const ImageCase c : {ImageCase{1000000, 0}, ImageCase{1600000, 50}}) {
    SCOPED_TRACE(c.size);
    const TarEntry sparse = Sparse("SPARSE.BIN", c.size);
    dir.WriteFile("ready.exe", PayloadOf({File("FIRST.TXT"), sparse}), 0755);
    const std::string program = dir / "OUT.EXE";
    // Each size has its own directory, so the check for emptiness below can't see the image
    // written by the case before.
    const std::string images = dir / ("images" + std::to_string(c.size));
    const std::string pack = testsupport::BinDir() + "/quenby-pack";
    testsupport::RunOptions capture{.output = testsupport::Sink::kCapture,
                                    .errors = testsupport::Sink::kCapture};
    const auto built = testsupport::RunProgram({pack, description, "-o", program}, capture);
    // Both sizes must build, including the one that no diskette holds; the refusal belongs to the
    // images command.
    ASSERT_EQ(built.status, 0) << built.err;
    const auto run = testsupport::RunProgram({pack, "images", program, "-o", images}, capture);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find("does not fit a 1.44 Mb diskette"), std::string::npos) << run.err;
      // The directory itself has to exist, as is_empty throws for a missing path.
      EXPECT_TRUE(std::filesystem::is_empty(images)) << "a partial image is left";
      continue;
    }
    std::string error;
    const auto volume = testsupport::OpenVolume(images + "/disk1.img", false, error);
    ASSERT_TRUE(volume) << error;
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(testsupport::Succeeded(volume->ReadFile("SPARSE.BIN", data), error)) << error;
    EXPECT_EQ(data.size(), 1000000u);
    // The comparison covers the hole too, 995,904 bytes past the stored region. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing a million bytes.
    EXPECT_TRUE(std::string(data.begin(), data.end()) == tartest::Expanded(sparse));
  }
}

}  // namespace
