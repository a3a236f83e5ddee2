// The payload stub and the payload writer: round trips through real payloads, the exit
// statuses of broken payloads, the refusal of entries that would leave the destination,
// and full destinations.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fat12/fat12.h"
#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "payload/payload_writer.h"
#include "platform/directory_handle.h"
#include "platform/fat12_file.h"
#include "tests/support/bin_dir.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/payload_bytes.h"
#include "tests/support/result_message.h"
#include "tests/support/run_program.h"
#include "tests/support/small_volume.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tools/sfx/case_matched_names.h"
#include "tools/sfx/sfx_options.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::ReadFile;
using testsupport::SmallVolume;
using testsupport::TempDir;

// Runs real payloads as child processes and checks their exit status, captured output and the
// files they leave. MakePayload packs a folder through the payload writer, while Wrap and
// WritePayloadFile join the stub to hand-made archive bytes, so that entries and trailers of a
// test's own choosing can be tried. Either kind of file is then started through RunStub. Drive
// letters and the locale reach the child through the environment, so an EnvScope has to be alive
// when RunStub is called. The option parser, the case matching and the writer's refusals are
// called directly in the test process.
const std::string kStub = testsupport::StubPath();

// Runs a program with standard output and error kept apart; a program that cannot start or
// does not exit normally fails the test.
ProgramRun RunStub(const std::vector<std::string>& args) {
  ProgramRun run = testsupport::RunProgram(
      args, {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
  // ADD_FAILURE records the failure without returning, so the caller still gets the run and its
  // own checks add the status and messages to the report.
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run;
}

// The standard fixes mt19937's sequence, so one seed gives the same bytes on every run; the cast
// keeps the low 8 bits of each number. Such bytes hardly compress, so an archive of n of them
// stays about n bytes long, which the damage and full-disk tests depend on.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Entries of a hand-made archive: what the writer never produces.
using tartest::MakeTarGz;
using tartest::TarEntry;

// Sets only the name and the data and leaves the rest of the entry at its defaults; callers change
// `perm` afterwards where the mode matters. With a name ending in a slash and empty data it stands
// for a directory, as in the test of the mode bits.
TarEntry File(std::string name, std::string data) {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}
TarEntry Link(std::string name, std::string target) {
  TarEntry e;
  e.name = std::move(name);
  e.type = AE_IFLNK;
  e.link = std::move(target);
  return e;
}
// Leaves the type alone, unlike Link and Fifo: in a tar archive as libarchive sees it, an entry is
// a hard link because it has a hard link target, not because of a file type.
TarEntry HardLink(std::string name, std::string target) {
  TarEntry e;
  e.name = std::move(name);
  e.hardlink = std::move(target);
  return e;
}
TarEntry Fifo(std::string name) {
  TarEntry e;
  e.name = std::move(name);
  e.type = AE_IFIFO;
  return e;
}

std::string ReadStub() {
  auto stub = ReadFile(kStub);
  // An ASSERT cannot be used in a function that returns a value, so an unreadable stub is recorded
  // as a failure and the caller goes on with an empty string.
  EXPECT_TRUE(stub.has_value()) << kStub;
  return stub.value_or("");
}

// The stub, the archive bytes and a trailer; `trailer_length` and `trailer_crc` default to
// the truth.
std::string Wrap(const std::string& archive_bytes, std::optional<std::uint32_t> trailer_length = {},
                 std::optional<std::uint32_t> trailer_crc = {}) {
  return testsupport::PayloadBytes(ReadStub(), archive_bytes, trailer_length, trailer_crc);
}

std::string WritePayloadFile(const TempDir& dir, const std::string& name,
                             const std::string& bytes) {
  // Mode 0755 is needed because RunStub starts the payload itself as a program.
  return dir.WriteFile(name, bytes, 0755);
}

// `name` is taken relative to the temporary folder and may contain a folder of its own. The path
// is returned even when packing failed; the failure is recorded here with the writer's message,
// and the caller's later steps then run against a file that may not exist.
std::string MakePayload(const TempDir& dir, const std::string& tree, const std::string& name) {
  std::string error;
  const std::string output = dir / name;
  EXPECT_TRUE(payload::WritePayload(kStub, tree, output, error)) << error;
  return output;
}

// A folder that is missing or unreadable sets `ec` and counts as not empty. A test that expects
// true therefore also proves that the folder exists.
bool IsEmptyDir(const std::string& path) {
  std::error_code ec;
  return fs::is_empty(path, ec) && !ec;
}

// The file clock's epoch is up to the library, so seconds since 1970 go through the system clock
// first. Seconds makes the same trip backwards and drops any fraction of a second, so the two can
// be compared exactly.
fs::file_time_type FixedTime(std::int64_t seconds) {
  return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
}

std::int64_t Seconds(const fs::path& p) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(fs::last_write_time(p)).time_since_epoch())
      .count();
}

// The mask covers all twelve mode bits, so a stray set-id or sticky bit would also make a
// comparison with 0755 fail. A symbolic link is followed to its target.
unsigned Mode(const fs::path& p) {
  return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask);
}

// ----- round trips -----

TEST(SfxRoundTrip, TreeComesBackByteForByteWithModesAndTimes) {
  TempDir dir("sfx");
  const std::string src = dir.MakeDir("src");
  // The 17 extra bytes leave a partial last block for any power-of-two block size above one byte,
  // so the end of the file is tested as well as the full blocks.
  const std::string large = RandomBytes(3 * 1024 * 1024 + 17, 1);  // several read blocks
  struct TreeFile {
    std::string name, data;
    unsigned mode;
  };
  // The names are deliberately not in sorted order, so the listing further down proves that the
  // writer sorts. Mode 0444 shows that a file ending up read-only still gets its contents first.
  const std::vector<TreeFile> files = {
      {"README.TXT", "read me\r\n", 0644},
      {"EMPTY.DAT", "", 0600},
      {"BIN/SETUP.EXE", "MZ program", 0755},
      {"BIN/DATA/DEEP/LARGE.BIN", large, 0444},
  };
  for (const TreeFile& f : files) dir.WriteFile("src/" + f.name, f.data, f.mode);
  fs::permissions(src + "/BIN/DATA", fs::perms(0750));
  std::int64_t t = 1000000000;  // 2001-09-09
  // `t` is advanced before it is used: the first file gets 1000003600, the second 1000007200, the
  // fourth 1000014400. The check after extraction resets `t` and walks the same vector in the same
  // order to arrive at the same values.
  for (const TreeFile& f : files) fs::last_write_time(src + "/" + f.name, FixedTime(t += 3600));
  // This has to come after the files are written, because making an entry in a folder updates the
  // folder's own time. Extraction faces the same order: BIN/DATA comes back with this time only if
  // it is set after DEEP has been made inside it.
  fs::last_write_time(src + "/BIN/DATA", FixedTime(900000000));

  const std::string payload = MakePayload(dir, src, "DISK1.EXE");
  EXPECT_EQ(Mode(payload), 0755u);
  const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
  ASSERT_EQ(run.status, 0) << run.err;

  t = 1000000000;
  for (const TreeFile& f : files) {
    const std::string out = dir / ("dest/" + f.name);
    EXPECT_EQ(ReadFile(out), f.data) << f.name;
    EXPECT_EQ(Mode(out), f.mode) << f.name;
    EXPECT_EQ(Seconds(out), t += 3600) << f.name;
  }
  EXPECT_EQ(Mode(dir / "dest/BIN/DATA"), 0750u);
  EXPECT_EQ(Seconds(dir / "dest/BIN/DATA"), 900000000);

  // Same tree, same bytes; the listing is sorted and says what is stored.
  const std::string again = MakePayload(dir, src, "AGAIN.EXE");
  EXPECT_EQ(ReadFile(payload), ReadFile(again));
  std::vector<payload::PackedEntry> entries;
  std::string error;
  ASSERT_TRUE(payload::ListPayload(payload, entries, error)) << error;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.path + (e.directory ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"BIN/", "BIN/DATA/", "BIN/DATA/DEEP/",
                                             "BIN/DATA/DEEP/LARGE.BIN", "BIN/SETUP.EXE",
                                             "EMPTY.DAT", "README.TXT"}));
  // Index 3 is LARGE.BIN, the first file after the three directories in the list above.
  EXPECT_EQ(entries[3].size, large.size());

  const ProgramRun listing = RunStub({payload, "-l"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("BIN/DATA/DEEP/LARGE.BIN"), std::string::npos) << listing.out;
  // The total counts files only: the three directories in the archive are not part of the 4.
  EXPECT_NE(listing.out.find("4 files"), std::string::npos) << listing.out;
}

TEST(SfxRoundTrip, WithoutDirectoriesFilesGoFlatAndExistingFilesAreKept) {
  TempDir dir("sfx");
  dir.WriteFile("src/TOP.TXT", "new top");
  dir.WriteFile("src/SUB/INNER.TXT", "inner");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  dir.WriteFile("dest/TOP.TXT", "old top");

  // With neither -d nor -o, INNER.TXT lands directly in the destination and the existing TOP.TXT
  // survives. Keeping a file is not an error: the status stays 0 and the file is only named on
  // standard error.
  const ProgramRun keep = RunStub({payload, dir / "dest"});
  EXPECT_EQ(keep.status, 0) << keep.err;
  EXPECT_EQ(ReadFile(dir / "dest/INNER.TXT"), "inner");
  EXPECT_FALSE(fs::exists(dir / "dest/SUB"));
  EXPECT_EQ(ReadFile(dir / "dest/TOP.TXT"), "old top");
  EXPECT_NE(keep.err.find("TOP.TXT"), std::string::npos) << keep.err;

  const ProgramRun replace = RunStub({payload, "-o", dir / "dest"});
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(ReadFile(dir / "dest/TOP.TXT"), "new top");
}

// DOS names ignore letter case: an existing entry whose name differs only in case is the
// one kept or overwritten, files and directories alike, and nothing is made beside it.
TEST(SfxRoundTrip, NamesThatDifferOnlyInCaseAreTheSameEntry) {
  TempDir dir("sfx");
  dir.WriteFile("src/README.TXT", "new readme");
  dir.WriteFile("src/SUB/INNER.TXT", "new inner");
  dir.WriteFile("src/BOTH.TXT", "new both");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  // Directory iteration has no fixed order, hence the sort. It goes by byte value, so capitals
  // come before small letters: BOTH.TXT, Sub, both.txt, readme.txt. Comparing the whole list also
  // shows that no README.TXT or SUB appeared beside the existing spellings.
  const auto names = [&](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir / folder))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Rebuilds the destination from nothing, so the run with -o starts from the same old contents as
  // the run without it.
  const auto prepare = [&] {
    fs::remove_all(dir / "dest");
    dir.WriteFile("dest/readme.txt", "old readme");
    dir.WriteFile("dest/Sub/inner.TXT", "old inner");
    // Of two spellings, the payload's own is the one written.
    dir.WriteFile("dest/both.txt", "old lower");
    // This needs a case-sensitive file system under the temporary folder; on one that ignores case
    // both writes would reach a single file, and the expected lists of four names would not match.
    dir.WriteFile("dest/BOTH.TXT", "old upper");
  };

  prepare();
  const ProgramRun keep = RunStub({payload, "-d", dir / "dest"});
  EXPECT_EQ(keep.status, 0) << keep.err;
  EXPECT_EQ(names("dest"), (std::vector<std::string>{"BOTH.TXT", "Sub", "both.txt", "readme.txt"}));
  EXPECT_EQ(names("dest/Sub"), std::vector<std::string>{"inner.TXT"});
  EXPECT_EQ(ReadFile(dir / "dest/readme.txt"), "old readme");
  EXPECT_NE(keep.err.find("dest/readme.txt: exists, not overwritten"), std::string::npos)
      << keep.err;

  prepare();
  const ProgramRun replace = RunStub({payload, "-d", "-o", dir / "dest"});
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(names("dest"), (std::vector<std::string>{"BOTH.TXT", "Sub", "both.txt", "readme.txt"}));
  EXPECT_EQ(names("dest/Sub"), std::vector<std::string>{"inner.TXT"});
  EXPECT_EQ(ReadFile(dir / "dest/readme.txt"), "new readme");
  EXPECT_EQ(ReadFile(dir / "dest/Sub/inner.TXT"), "new inner");
  EXPECT_EQ(ReadFile(dir / "dest/BOTH.TXT"), "new both");
  EXPECT_EQ(ReadFile(dir / "dest/both.txt"), "old lower");
}

// The matching walks a name one component at a time and takes its tree apart the same
// way: a name 50,000 directories deep costs neither a deep call chain nor a quadratic walk.
TEST(SfxRoundTrip, CaseMatchingOfADeepNameNeedsNoRecursion) {
  TempDir dir("sfx");
  dir.MakeDir("dest/Top");
  platform::Result opened;
  const platform::DirectoryHandle root = platform::DirectoryHandle::Open(dir / "dest", opened);
  ASSERT_TRUE(opened.Ok()) << opened.message;
  {
    // `names` is destroyed at the closing brace, so taking down a tree 50,000 levels deep happens
    // inside the test, while `root` is still open.
    sfx::CaseMatchedNames names(root);
    std::string deep = "TOP";
    for (int i = 0; i < 50000; ++i) deep += "/d";
    const std::string stored = names.Stored(deep);
    // Matching may change the case of letters but not their number: TOP and 50,000 times "/d" make
    // 100,003 characters before and after. Only Top exists on disk, so the parts below it keep the
    // spelling they were asked with.
    EXPECT_EQ(stored.size(), deep.size());
    EXPECT_EQ(stored.substr(0, 6), "Top/d/");
    // No folder d exists on disk, so the small letter can come only from the earlier call on the
    // same object. The order of the two calls matters: asked first, "top/D" would have no earlier
    // spelling to follow.
    EXPECT_EQ(names.Stored("top/D"), "Top/d");  // as the earlier entry spelt it
  }
}

TEST(SfxRoundTrip, OverwriteReplacesALinkInTheDestinationWithoutFollowingIt) {
  TempDir dir("sfx");
  dir.WriteFile("src/FILE.TXT", "payload data");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  const std::string victim = dir.WriteFile("outside/victim", "precious");
  dir.MakeDir("dest");
  // An ordinary open for writing would follow this link and change the victim. The checks below
  // need all three results: the victim unchanged, the name no longer a link, and the payload's
  // data stored under it.
  fs::create_symlink(victim, dir / "dest/FILE.TXT");

  const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(dir / "dest/FILE.TXT"));
  EXPECT_EQ(ReadFile(dir / "dest/FILE.TXT"), "payload data");
}

TEST(SfxRoundTrip, DriveLetterDestinationsGoThroughTheDriveTable) {
  TempDir dir("sfx");
  dir.WriteFile("src/GAME/PLAY.EXE", "play");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  dir.MakeDir("c/soft");  // matched case-insensitively; DISK1 is made
  EnvScope drive("DERVANTO_DRIVE_C", dir / "c");

  const ProgramRun run = RunStub({payload, "-d", "-o", "C:\\SOFT\\DISK1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "c/soft/DISK1/GAME/PLAY.EXE"), "play");

  // This test gives Q no folder, so the destination is a bad option rather than a failed write,
  // and the message repeats it as it was typed.
  const ProgramRun unmapped = RunStub({payload, "-d", "-o", "Q:\\SOFT"});
  EXPECT_EQ(unmapped.status, payload::kExitBadOptions);
  EXPECT_NE(unmapped.err.find("Q:\\SOFT"), std::string::npos) << unmapped.err;

  // D is mapped, but its folder does not exist. Folders missing below a drive's root are made, as
  // DISK1 was above, but the root itself is not: that is a bad option, and the folder stays
  // absent.
  EnvScope gone("DERVANTO_DRIVE_D", dir / "no-such-folder");
  const ProgramRun missing = RunStub({payload, "-d", "-o", "D:\\SOFT"});
  EXPECT_EQ(missing.status, payload::kExitBadOptions);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(SfxRoundTrip, AFloppySlotDestinationIsWrittenIntoTheImage) {
  TempDir dir("sfx");
  dir.WriteFile("src/README.TXT", "on the diskette");
  dir.WriteFile("src/BIN/TOOL.EXE", "tool");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  const std::string image = dir / "A.img";
  std::string error;
  fat12::FormatOptions format;
  format.label = "DISK1";
  ASSERT_TRUE(testsupport::Succeeded(platform::FormatFat12(image, format), error)) << error;
  EnvScope drive("DERVANTO_DRIVE_A", image);

  const ProgramRun run = RunStub({payload, "-d", "-o", "A:\\SOFT"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testsupport::MtypeImage(image, "SOFT/README.TXT").out, "on the diskette");
  EXPECT_EQ(testsupport::MtypeImage(image, "SOFT/BIN/TOOL.EXE").out, "tool");
  // The image lies in this folder, so a destination mistaken for an ordinary path could show up
  // here as a SOFT folder beside it.
  EXPECT_FALSE(fs::exists(dir / "SOFT"));
}

// ----- broken payloads and bad command lines -----

TEST(SfxExitStatus, BrokenPayloadsAndBadOptions) {
  TempDir dir("sfx");
  dir.WriteFile("src/A.TXT", RandomBytes(200000, 2));
  const std::string good = ReadFile(MakePayload(dir, dir / "src", "GOOD.EXE")).value();
  const std::size_t stub_size = ReadStub().size();

  std::string flipped = good;
  // A payload starts with the stub, so this index is halfway through what follows it: with a stub
  // of 1,000 bytes and a payload of 3,000 it is 2,000. The random contents keep the archive large,
  // which puts the middle inside it and well before the trailer. One bit changes while every
  // length stays right, so only the contents can give the damage away.
  flipped[stub_size + (good.size() - stub_size) / 2] ^= 0x40;
  const std::string tar_gz = MakeTarGz({File("A.TXT", RandomBytes(200000, 3))});
  // The same half archive serves two cases. With the full archive's length in the trailer, the
  // trailer asks for more than the file holds; with its own length, trailer and file agree and
  // only the compressed stream ends too early. Both must end as truncated, not as damaged.
  const std::string cut = tar_gz.substr(0, tar_gz.size() / 2);

  struct Case {
    const char* what;
    std::string payload;
    std::vector<std::string> options;
    int status;
  };
  const std::vector<Case> cases = {
      {"the stub alone", ReadStub(), {"-d", "-o", "DEST"}, payload::kExitMissing},
      {"a flipped byte", flipped, {"-d", "-o", "DEST"}, payload::kExitDamaged},
      {"not a tar.gz, CRC right",
       Wrap("this is not a gzip stream at all"),
       {"-d", "-o", "DEST"},
       payload::kExitDamaged},
      {"trailer longer than the file",
       Wrap(cut, static_cast<std::uint32_t>(tar_gz.size())),
       {"-d", "-o", "DEST"},
       payload::kExitTruncated},
      {"archive cut short, CRC right", Wrap(cut), {"-d", "-o", "DEST"}, payload::kExitTruncated},
      {"unknown option", good, {"-d", "-x", "DEST"}, payload::kExitBadOptions},
      {"no destination", good, {"-d", "-o"}, payload::kExitBadOptions},
      {"two destinations", good, {"-d", "DEST", "OTHER"}, payload::kExitBadOptions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string payload = WritePayloadFile(dir, "CASE.EXE", c.payload);
    std::vector<std::string> args = {payload};
    // DEST in the table stands for a path known only at run time; every other word is passed on as
    // it is. The folder is not cleared between cases, so an A.TXT left by one of them would also
    // fail those after it.
    for (const std::string& o : c.options) args.push_back(o == "DEST" ? dir / "dest" : o);
    const ProgramRun run = RunStub(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_FALSE(run.err.empty());
    // What a truncated archive held is not left half-written.
    EXPECT_FALSE(fs::exists(dir / "dest/A.TXT"));
  }
}

// The system's reasons read as the program's own words, not the C library's: these two are
// worded otherwise by musl, which the stub is linked against on x86-64.
TEST(SfxExitStatus, SystemReasonsAreTheProgramsOwnWords) {
  TempDir dir("sfx");
  dir.WriteFile("src/A.TXT", "a");
  const std::string payload = MakePayload(dir, dir / "src", "GOOD.EXE");
  // The link points to itself, so resolving any path through it never ends and the system reports
  // a loop. The other case uses a name of 300 bytes, beyond the 255 that Linux file systems
  // commonly allow for one component.
  fs::create_symlink("loop", dir / "loop");
  struct Case {
    std::string destination;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / (std::string(300, 'n') + "/dest"), "File name too long"},
      {dir / "loop/dest", "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ProgramRun run = RunStub({payload, "-d", "-o", c.destination});
    EXPECT_EQ(run.status, payload::kExitWriteFailed) << run.err;
    // The leading colon and the closing newline are part of the search, so the reason has to be
    // the whole rest of the line, with nothing added after it.
    EXPECT_NE(run.err.find(": cannot create the destination: " + c.reason + "\n"),
              std::string::npos)
        << run.err;
  }
}

TEST(SfxExitStatus, HelpDocumentsOptionsAndStatuses) {
  TempDir dir("sfx");
  // The bare stub is run here, with no archive behind it: help and version must work without one,
  // although extraction from the same file ends with kExitMissing.
  const ProgramRun run = RunStub({kStub, "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text :
       {"-d", "-o", "-l", "--version", "never an interactive question", "50", "51", "128+N"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  const ProgramRun version = RunStub({kStub, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("quenby-sfx (Dervanto) ") + DERVANTO_VERSION + "\n");
}

TEST(SfxExitStatus, AUsageErrorIsTenWithTheUsageOnStandardError) {
  TempDir dir("sfx");
  dir.WriteFile("src/A.TXT", "a");
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");
  for (const char* option : {"--bogus", "-x"}) {
    SCOPED_TRACE(option);
    const ProgramRun run = RunStub({payload, option, dir / "dest"});
    EXPECT_EQ(run.status, payload::kExitBadOptions);
    EXPECT_NE(run.err.find(option), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage: DISK1.EXE"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // Messages name the payload by its file name, not by the folder it runs from.
  const ProgramRun missing = RunStub({WritePayloadFile(dir, "STUB.EXE", ReadStub()), dir / "d"});
  EXPECT_EQ(missing.status, payload::kExitMissing);
  // The payload is started by its full path, so the folder's name would appear here if the message
  // repeated the path it was started with.
  EXPECT_EQ(missing.err.find(dir.path()), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("STUB.EXE"), std::string::npos) << missing.err;
}

TEST(SfxOptions, ParsesTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool d, o, l;
    std::string destination;
  };
  // Each row gives the arguments, whether they parse, the expected -d, -o and -l, and the
  // destination. Short options may be joined, and one unknown letter spoils the group, as in
  // "-dz". After "--" even "-o" is a destination. Options may follow the destination, -l takes
  // none, and an empty destination is refused.
  const std::vector<Case> cases = {
      {{"-d", "-o", "C:\\X"}, true, true, true, false, "C:\\X"},
      {{"-do", "C:\\X"}, true, true, true, false, "C:\\X"},
      {{"C:\\X"}, true, false, false, false, "C:\\X"},
      {{"--", "-d"}, true, false, false, false, "-d"},
      {{"-l"}, true, false, false, true, ""},
      {{"--directories", "--overwrite", "C:\\X"}, true, true, true, false, "C:\\X"},
      {{"-d", "--", "-o"}, true, true, false, false, "-o"},
      {{"--list"}, true, false, false, true, ""},
      {{"C:\\X", "-o"}, true, false, true, false, "C:\\X"},
      {{"--bogus", "C:\\X"}, false, false, false, false, ""},
      {{"-l", "C:\\X"}, false, false, false, false, ""},
      {{"-dz", "C:\\X"}, false, false, false, false, ""},
      {{""}, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    sfx::SfxOptions options;
    std::string error;
    // The failure message reads the first argument, so each row needs at least one. For a row that
    // must fail, only the presence of an error text is checked, not what the options hold.
    ASSERT_EQ(sfx::ParseSfxOptions(c.args, options, error), c.ok) << c.args[0] << " " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options.restore_directories, c.d);
    EXPECT_EQ(options.overwrite, c.o);
    EXPECT_EQ(options.list, c.l);
    EXPECT_EQ(options.destination, c.destination);
  }
}

// ----- entries that would leave the destination -----

TEST(SfxRefusal, EntriesThatEscapeAreRefusedAndWriteNothingOutside) {
  TempDir dir("sfx");
  const std::string outside = dir.MakeDir("outside");
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
  };
  const std::vector<Case> cases = {
      {"dot-dot", {File("../outside/x", "escaped")}},
      {"nested dot-dot", {File("SUB/../../outside/x", "escaped")}},
      {"absolute", {File(outside + "/x", "escaped")}},
      {"symlink then a file through it", {Link("link", outside), File("link/x", "escaped")}},
      {"hard link to a file outside", {HardLink("x", outside + "/victim")}},
      {"fifo", {Fifo("pipe")}},
  };
  // The victim has to exist before the first run, since a hard link to a missing file would fail
  // for that reason alone. Its contents are compared after each case.
  dir.WriteFile("outside/victim", "precious");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string payload = WritePayloadFile(dir, "EVIL.EXE", Wrap(MakeTarGz(c.entries)));
    const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest/in"});
    EXPECT_EQ(run.status, payload::kExitRefused) << run.err;
    EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(outside + "/x"));
    EXPECT_FALSE(fs::exists(dir / "dest/x"));
    EXPECT_EQ(ReadFile(outside + "/victim"), "precious");
    // The destination itself has been made, but nothing is in it: neither the link, the fifo nor a
    // SUB folder. It also means that each case starts with an empty folder.
    EXPECT_TRUE(IsEmptyDir(dir / "dest/in"));
  }
}

TEST(SfxRefusal, AFileWrittenThroughALinkAlreadyInTheDestinationIsRefused) {
  TempDir dir("sfx");
  const std::string outside = dir.MakeDir("outside");
  dir.MakeDir("dest");
  // The entry's name SUB/x is harmless in itself, so the refusal has to come from what is already
  // in the destination. A link standing where the file itself goes is replaced under -o; one
  // standing in place of a parent folder is refused.
  fs::create_directory_symlink(outside, dir / "dest/SUB");
  const std::string payload =
      WritePayloadFile(dir, "EVIL.EXE", Wrap(MakeTarGz({File("SUB/x", "escaped")})));
  const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
  EXPECT_EQ(run.status, payload::kExitRefused) << run.err;
  EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(outside + "/x"));
}

TEST(SfxRefusal, SetIdAndStickyBitsAreClearedOnExtraction) {
  TempDir dir("sfx");
  TarEntry setuid = File("BIN/SETUID.EXE", "s");
  // Only the set-id and sticky bits may be lost: 04755 becomes 0755, 02711 becomes 0711 and 01777
  // becomes 0777. The usual umask of 022 would turn 0777 into 0755, so the expected modes also
  // require that they are set explicitly and not left to file creation.
  setuid.perm = 04755;
  TarEntry setgid = File("BIN/SETGID.EXE", "g");
  setgid.perm = 02711;
  TarEntry shared = File("SHARED/", "");
  shared.perm = 01777;
  TarEntry group_dir = File("BIN/", "");
  group_dir.perm = 02775;
  const std::string payload =
      WritePayloadFile(dir, "MODES.EXE", Wrap(MakeTarGz({group_dir, setuid, setgid, shared})));
  const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto raw_mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return static_cast<unsigned>(st.st_mode & 07777);
  };
  EXPECT_EQ(raw_mode(dir / "dest/BIN/SETUID.EXE"), 0755u);
  EXPECT_EQ(raw_mode(dir / "dest/BIN/SETGID.EXE"), 0711u);
  EXPECT_EQ(raw_mode(dir / "dest/SHARED"), 0777u);
  EXPECT_EQ(raw_mode(dir / "dest/BIN"), 0775u);
}

TEST(SfxRefusal, NamesWithControlCharactersAreRefusedAndNeverShownRaw) {
  TempDir dir("sfx");
  struct Case {
    const char* what;
    TarEntry entry;
    const char* shown;  // how the message writes the name
  };
  const std::vector<Case> cases = {
      {"escape sequence", File("A\x1b[2JB.TXT", "x"), "A\\x1b[2JB.TXT"},
      {"newline", File("A\nB.TXT", "x"), "A\\x0aB.TXT"},
      {"delete", File("A\x7f.TXT", "x"), "A\\x7f.TXT"},
      {"in a directory name", File("SUB\x07/A.TXT", "x"), "SUB\\x07/A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string payload =
        WritePayloadFile(dir, "CTRL.EXE", Wrap(MakeTarGz({File("OK.TXT", "ok"), c.entry})));
    // Without -d the bad folder name in SUB\x07/A.TXT would not be made at all, yet the entry must
    // still be refused: the check covers the stored name, not just the part that is used.
    for (const bool with_directories : {true, false}) {
      std::vector<std::string> args = {payload, "-o", dir / "dest"};
      if (with_directories) args.insert(args.begin() + 1, "-d");
      const ProgramRun run = RunStub(args);
      EXPECT_EQ(run.status, payload::kExitRefused) << run.err;
      EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("control characters"), std::string::npos) << run.err;
      EXPECT_EQ(ReadFile(dir / "dest/OK.TXT"), "ok");
      // Makes sure that the destination holds something, so that the loop below has at least one
      // name to check. That loop also visits folders, so a SUB left behind would fail it.
      EXPECT_EQ(fs::directory_iterator(dir / "dest") == fs::directory_iterator(), false);
      for (const auto& e : fs::recursive_directory_iterator(dir / "dest")) {
        EXPECT_EQ(e.path().filename(), "OK.TXT") << e.path();
      }
    }
    // The listing shows the name escaped too.
    const ProgramRun listing = RunStub({payload, "-l"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find(c.shown), std::string::npos) << listing.out;
    // Two heading lines and one line per entry; no control character among them.
    for (const char control : {'\x1b', '\n', '\x7f', '\x07'}) {
      const std::string body = listing.out.substr(0, listing.out.rfind("  ----------"));
      EXPECT_EQ(std::count(body.begin(), body.end(), control), control == '\n' ? 4 : 0);
    }
    fs::remove_all(dir / "dest");
  }
}

// C1 controls are no reason to refuse a name, but the listing and the progress lines show
// them escaped: U+009B and the lone byte 0x9B are each the terminal's CSI.
TEST(SfxNames, C1ControlsInNamesAreShownEscaped) {
  TempDir dir("sfx");
  // The literal is split because a hex escape in C++ takes in every hex digit that follows:
  // unsplit, the 2 of "2J" would become part of the escape.
  const std::string csi =
      "CSI\xc2\x9b"
      "2J.TXT";
  const std::string lone = "RAW\x9b.TXT";
  const std::string payload =
      WritePayloadFile(dir, "C1.EXE",
                       Wrap(MakeTarGz({File(csi, "utf-8"), File("SUB\xc2\x85/A.TXT", "next line"),
                                       File(lone, "byte")})));
  struct Case {
    const char* locale;
    std::vector<std::string> shown;
  };
  // In a UTF-8 locale the bytes C2 9B are one character, U+009B, and both are escaped. In the C
  // locale each byte is judged alone: 9B falls among the C1 controls and is escaped, while C2 does
  // not and is printed as it is. The lone 9B is escaped in both.
  const Case cases[] = {
      {"C.UTF-8", {"CSI\\xc2\\x9b2J.TXT", "SUB\\xc2\\x85/A.TXT", "RAW\\x9b.TXT"}},
      {"C", {"CSI\xc2\\x9b2J.TXT", "SUB\xc2\\x85/A.TXT", "RAW\\x9b.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EnvScope locale("LC_ALL", c.locale);
    const ProgramRun listing = RunStub({payload, "-l"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& shown : c.shown) {
      EXPECT_NE(listing.out.find(shown), std::string::npos) << listing.out;
      EXPECT_NE(run.out.find("extracting: " + shown), std::string::npos) << run.out;
    }
    for (const std::string* printed : {&listing.out, &run.out, &run.err}) {
      EXPECT_EQ(printed->find('\x9b'), std::string::npos) << *printed;
      EXPECT_EQ(printed->find('\x85'), std::string::npos) << *printed;
    }
    // Escaping is for display only: on disk the files keep the exact bytes of their names.
    EXPECT_EQ(ReadFile(dir / ("dest/" + csi)), "utf-8");
    EXPECT_EQ(ReadFile(dir / ("dest/" + lone)), "byte");
    fs::remove_all(dir / "dest");
  }
}

TEST(SfxRefusal, AFileWithoutANameIsRefusedNotSkipped) {
  TempDir dir("sfx");
  // Each of these comes down to a folder and leaves no file name to write to. Skipping such an
  // entry would lose its data while the run still reported success.
  for (const char* name : {".", "./.", "SUB/.."}) {
    SCOPED_TRACE(name);
    const std::string payload =
        WritePayloadFile(dir, "NONAME.EXE", Wrap(MakeTarGz({File(name, "lost data")})));
    const ProgramRun run = RunStub({payload, "-d", "-o", dir / "dest"});
    EXPECT_EQ(run.status, payload::kExitRefused) << run.err;
    EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
  }
}

// ----- full destinations -----

TEST(SfxFull, AFullDestinationGivesFiftyAndRemovesThePartialFile) {
  TempDir dir("sfx");
  SmallVolume volume(dir, "256k");
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  dir.WriteFile("src/A_SMALL.TXT", "fits");
  // The prefixes fix the order: the writer sorts, so the small file is extracted before the one of
  // 1 MiB runs out of room on the 256 KiB volume. The payload lies outside that volume, so only
  // extracted files take up its space.
  dir.WriteFile("src/B_LARGE.BIN", RandomBytes(1024 * 1024, 4));
  const std::string payload = MakePayload(dir, dir / "src", "DISK1.EXE");

  const ProgramRun run = RunStub({payload, "-d", "-o", volume.path() + "/SOFT"});
  EXPECT_EQ(run.status, payload::kExitFull) << run.err;
  EXPECT_NE(run.err.find("B_LARGE.BIN"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("full"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(volume.path() + "/SOFT/A_SMALL.TXT"), "fits");
  EXPECT_FALSE(fs::exists(volume.path() + "/SOFT/B_LARGE.BIN"));
}

TEST(SfxFull, TheWriterLeavesNothingBehindOnAFullDisk) {
  TempDir dir("sfx");
  SmallVolume volume(dir, "256k");
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  // Here the contents must not compress: 1 MiB of zeros would shrink to about a kilobyte and could
  // fit, while random bytes keep the archive well above 256 KiB.
  dir.WriteFile("src/LARGE.BIN", RandomBytes(1024 * 1024, 5));
  std::string error;
  EXPECT_FALSE(payload::WritePayload(kStub, dir / "src", volume.path() + "/DISK1.EXE", error));
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
  // The whole volume is checked, not just DISK1.EXE, so a partial file left under another name
  // would be found too.
  EXPECT_TRUE(IsEmptyDir(volume.path()));
}

// ----- what the writer refuses -----

TEST(SfxWriter, RefusesWhatCannotBeStoredAndNamesEachFile) {
  TempDir dir("sfx");
  dir.WriteFile("src/GOOD.TXT", "good");
  fs::create_symlink("/etc/passwd", dir / "src/LINK");
  ASSERT_EQ(mkfifo((dir / "src/PIPE").c_str(), 0600), 0);
  dir.WriteFile("src/BAD\x01NAME", "control");
  // The byte FF cannot occur in valid UTF-8, whereas C3 A9 in the next name is a proper two-byte
  // character. Only the first may be refused.
  dir.WriteFile("src/BAD\xff.TXT", "not utf-8");
  dir.WriteFile("src/CAF\xc3\xa9.TXT", "valid utf-8 is fine");
  dir.MakeDir("out");
  std::string error;
  EXPECT_FALSE(payload::WritePayload(kStub, dir / "src", dir / "out/DISK1.EXE", error));
  // One message has to name all four files, so the writer must go on after the first file it
  // refuses and collect the rest.
  for (const char* name : {"LINK", "PIPE", "BAD\x01NAME", "BAD\xff.TXT"}) {
    EXPECT_NE(error.find(name), std::string::npos) << name << " in: " << error;
  }
  EXPECT_EQ(error.find("CAF"), std::string::npos) << error;
  EXPECT_EQ(error.find("GOOD"), std::string::npos) << error;
  EXPECT_TRUE(IsEmptyDir(dir / "out"));

  // Without them the rest packs and comes back under its UTF-8 name; a finished payload
  // is no stub.
  fs::remove(dir / "src/LINK");
  fs::remove(dir / "src/PIPE");
  fs::remove(dir / "src/BAD\x01NAME");
  fs::remove(dir / "src/BAD\xff.TXT");
  const std::string payload = MakePayload(dir, dir / "src", "out/DISK1.EXE");
  const ProgramRun run = RunStub({payload, "-d", dir / "dest"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "dest/CAF\xc3\xa9.TXT"), "valid utf-8 is fine");
  EXPECT_FALSE(payload::WritePayload(payload, dir / "src", dir / "out/DISK2.EXE", error));
  EXPECT_NE(error.find("payload already"), std::string::npos) << error;
}

}  // namespace
