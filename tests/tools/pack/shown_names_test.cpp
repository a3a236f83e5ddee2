// What the tools print of names and texts that come from outside: quenby-pack's inspect
// (text and JSON) and extract show a distribution's entry names and data file texts with
// their controls escaped, its build errors the names of a description's files, and
// FORMAT.COM the label it is given.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "payload/payload_trailer.h"
#include "records/records.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/payload_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "unattended/distribution.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::TempDir;

ProgramRun RunPack(std::vector<std::string> args) {
  args.insert(args.begin(), testsupport::BinDir() + "/quenby-pack");
  return testsupport::RunProgram(
      args, {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
}

// The stub with the archive and its trailer behind it: a payload that a builder given it
// as `Payload` carries as it is.
std::string WrapArchive(const std::string& archive) {
  const std::string stub = testsupport::ReadFile(testsupport::StubPath()).value_or("");
  EXPECT_FALSE(stub.empty());
  return testsupport::PayloadBytes(stub, archive);
}

bool HasRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b || c == 0x7f) return true;
    // U+0080..U+009F, or a byte 0x80..0x9F that no character holds.
    if (c == 0xc2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80)
      return true;
    if (c >= 0x80 && c <= 0x9f && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0xc2))
      return true;
  }
  return false;
}

class PackShownNames : public testing::Test {
 protected:
  // Made by hand rather than by the builder, which refuses such names: a damaged or
  // foreign distribution can still carry them.
  void SetUp() override { Make(/*bad_names=*/true); }

  // Disk 1 sound; disk 2 with names no extraction takes, or without them.
  void Make(bool bad_names) {
    testsupport::DataFileRecipe recipe;
    recipe.ExeName = "names";
    testsupport::MakerDisk one;
    one.DstSubDir = "DISK1";
    const std::string readme = WrapArchive(tartest::MakeTarGz({{"README.TXT", "read me\n"}}));
    one.payload.assign(readme.begin(), readme.end());
    testsupport::MakerDisk two;
    two.FileName = "DISK2.EXE";
    const std::string names = WrapArchive(tartest::MakeTarGz({{"CSI\xc2\x9b"
                                                               "2J.TXT",
                                                               "utf-8 CSI"},
                                                              {"DEL\x7f.TXT", "delete"}}));
    two.payload.assign(names.begin(), names.end());
    if (!bad_names) two.payload = one.payload;
    recipe.disks = {one, two};
    testsupport::Bytes runtime;
    std::string error;
    ASSERT_TRUE(testsupport::ReadBytes(testsupport::RuntimePath(), runtime, error)) << error;
    ASSERT_TRUE(
        testsupport::WriteBytes(program_, testsupport::BuildProgramFile(recipe, runtime), error))
        << error;
  }

  // Puts `text` into disk `number`'s DstSubDir in the built program, as a hand-made or
  // damaged distribution could have it.
  void SetSubDirectory(int number, const std::string& text) {
    unattended::Distribution d;
    std::string error;
    ASSERT_TRUE(unattended::LoadDistribution(program_, d, error)) << error;
    const unattended::DiskView& disk = d.disks.at(static_cast<std::size_t>(number - 1));
    std::fstream f(program_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(d.start + disk.record_offset +
                                        offsetof(records::DiskRecord, DstSubDir)));
    f.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
    ASSERT_TRUE(f.good());
  }

  TempDir dir_{"pack-names"};
  std::string program_ = dir_ / "NAMES.EXE";
  EnvScope locale_{"LC_ALL", "C.UTF-8"};
};

TEST_F(PackShownNames, InspectShowsEntryNamesEscaped) {
  // The names are refused (no diskette takes them), and shown escaped all the same.
  const ProgramRun text = RunPack({"inspect", program_});
  EXPECT_FALSE(HasRawControl(text.err)) << text.err;
  EXPECT_NE(text.out.find("  CSI\\xc2\\x9b2J.TXT\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  DEL\\x7f.TXT\n"), std::string::npos) << text.out;
  EXPECT_FALSE(HasRawControl(text.out)) << text.out;

  // JSON escapes in its own form; the names read back are the names stored.
  const ProgramRun json = RunPack({"inspect", "--json", program_});
  EXPECT_FALSE(HasRawControl(json.out)) << json.out;
  EXPECT_NE(json.out.find("CSI\\u009b2J.TXT"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("DEL\\u007f.TXT"), std::string::npos) << json.out;
  const nlohmann::json j = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << json.out;
  const auto& files = j["disks"][1]["payload"]["files"];
  ASSERT_EQ(files.size(), 2u) << files;
  EXPECT_EQ(files[0]["path"],
            "CSI\xc2\x9b"
            "2J.TXT");
  EXPECT_EQ(files[1]["path"], "DEL\x7f.TXT");
}

TEST_F(PackShownNames, DataFileTextsAreShownEscaped) {
  ASSERT_NO_FATAL_FAILURE(Make(/*bad_names=*/false));
  // An escape sequence and the code page byte 0x9B in a disk's sub-directory.
  ASSERT_NO_FATAL_FAILURE(SetSubDirectory(1, "D\x1b[2J\x9b"));
  const ProgramRun text = RunPack({"inspect", program_});
  EXPECT_NE(text.out.find("DstSubDir        \"D\\x1b[2J\xc2\xa2\""), std::string::npos)
      << text.out;  // 0x9B is the cent sign in code page 437
  EXPECT_FALSE(HasRawControl(text.out)) << text.out;

  const std::string out = dir_ / "out";
  const ProgramRun extract = RunPack({"extract", program_, "-o", out, "--disk", "1"});
  EXPECT_NE(extract.err.find("disk 1/2: extracting into " + out + "/D\\x1b[2J\\x9b\n"),
            std::string::npos)
      << extract.err;
  EXPECT_FALSE(HasRawControl(extract.err)) << extract.err;
  EXPECT_FALSE(HasRawControl(extract.out)) << extract.out;
}

// A file of a disk's folder whose name holds an escape sequence: the build's refusal
// names it escaped.
TEST(ShownNames, BuildErrorsShowFileNamesEscaped) {
  TempDir dir("built-names");
  EnvScope locale("LC_ALL", "C.UTF-8");
  dir.WriteFile("d1/E\x1b[2J\xc2\x9b.TXT", "x");
  const std::string description = dir.WriteFile(
      "dist.toml", "ExeName = \"names\"\n[[Disk]]\nFileName = \"D.EXE\"\nFiles = \"d1\"\n");
  const ProgramRun run = RunPack({description, "-o", dir / "OUT.EXE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/E\\x1b[2J\\xc2\\x9b.TXT: not a valid 8.3 file name"), std::string::npos)
      << run.err;
  EXPECT_FALSE(HasRawControl(run.err)) << run.err;
}

// FORMAT.COM repeats a label it refuses or cuts: the label is shown escaped.
TEST(ShownNames, FormatShowsTheLabelEscaped) {
  TempDir dir("format-names");
  EnvScope locale("LC_ALL", "C.UTF-8");
  const std::string image = dir.WriteFile("A.IMG", "");
  EnvScope drive("DERVANTO_DRIVE_A", image);
  const std::string answers = dir.WriteFile("answers.txt", "\nn\n");
  const std::string format = testsupport::BinDir() + "/FORMAT.COM";
  const auto run = [&](const std::string& label) {
    return testsupport::RunProgram(
        {format, "A:", "/Q", "/V:" + label},
        {answers, testsupport::Sink::kCapture, testsupport::Sink::kCapture});
  };
  const ProgramRun refused = run("AB\x1b[2J");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Invalid characters in volume label - AB\\x1b[2J"), std::string::npos)
      << refused.err;
  const ProgramRun cut = run("ABCDEFGHIJK\x1b[2J\xc2\x85");
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("Volume label \"ABCDEFGHIJK\\x1b[2J\\xc2\\x85\" cut to 11"),
            std::string::npos)
      << cut.out;
  for (const ProgramRun* r : {&refused, &cut}) {
    EXPECT_FALSE(HasRawControl(r->out)) << r->out;
    EXPECT_FALSE(HasRawControl(r->err)) << r->err;
  }
}

}  // namespace
