// The stub writes small files on a second thread while it reads on: what the user sees and
// what the destination holds must still be what one thread writing entry after entry
// gives. Entries are written and shown in the archive's order, a large file between small
// ones included; nothing after a failing entry is written; many small files filling a
// volume end with the refusal made before anything of the file is written; and a signal
// the writing raises itself (the file size limit) ends the extraction as any other does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload_format.h"
#include "tests/support/bin_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/small_volume.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tartest::File;
using tartest::TarEntry;
using testsupport::ChildEnd;
using testsupport::ReadFile;
using testsupport::TempDir;

// The payload of `entries` in `dir`, extracted with -d into `destination`; `limit_bytes`,
// when not 0, is the file size limit the stub runs under.
ChildEnd Extract(const TempDir& dir, const std::vector<TarEntry>& entries,
                 const std::string& destination, rlim_t limit_bytes = 0) {
  const auto stub = ReadFile(testsupport::StubPath());
  EXPECT_TRUE(stub.has_value());
  const std::string payload = dir.WriteFile(
      "DISK1.EXE", tartest::PayloadOf(stub.value_or(""), tartest::MakeTarGz(entries)), 0755);
  testsupport::ChildSetup setup;
  if (limit_bytes != 0) {
    setup.before_start = [limit_bytes] {
      const rlimit limit{limit_bytes, limit_bytes};
      return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 99;
    };
  }
  testsupport::Child child = testsupport::Child::Start(
      {payload, "-d", destination},
      {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture}, setup);
  EXPECT_TRUE(child.Started()) << child.Failure();
  return child.Wait();
}

std::string Data(int i) { return "file " + std::to_string(i) + " " + std::string(i % 700, 'x'); }

// `count` small files named DIR/Fn.TXT from `first` on.
void AddSmallFiles(std::vector<TarEntry>& entries, const std::string& directory, int first,
                   int count) {
  for (int i = first; i < first + count; ++i) {
    entries.push_back(File(directory + "/F" + std::to_string(i) + ".TXT", Data(i)));
  }
}

std::string Shown(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += "  extracting: " + name + "\n";
  return lines;
}

TEST(SfxOrder, EntriesAreWrittenAndShownInTheArchivesOrderWithALargeFileAmongSmallOnes) {
  TempDir dir("sfx-order");
  TarEntry first_directory = File("A/", "");
  first_directory.perm = 0700;
  std::vector<TarEntry> entries = {first_directory};
  AddSmallFiles(entries, "A", 0, 150);
  // Larger than what is read ahead: written as it is read, after the files before it.
  std::string large(600 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 23);
  entries.push_back(File("A/LARGE.BIN", large));
  AddSmallFiles(entries, "B", 150, 150);

  const ChildEnd end = Extract(dir, entries, dir / "dest");
  ASSERT_EQ(end.ShellStatus(), 0) << end.err;
  std::vector<std::string> names;
  for (const TarEntry& entry : entries) {
    if (entry.name.back() != '/') names.push_back(entry.name);
  }
  EXPECT_EQ(end.out, Shown(names));
  for (const TarEntry& entry : entries) {
    if (entry.name.back() == '/') continue;
    EXPECT_EQ(ReadFile(dir / ("dest/" + entry.name)), entry.data) << entry.name;
  }
  // The directory entry's mode and time are set after its files.
  struct stat info {};
  ASSERT_EQ(stat((dir / "dest/A").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_mtime, 1700000000);
}

TEST(SfxOrder, NothingAfterARefusedEntryIsWrittenOrShown) {
  TempDir dir("sfx-order");
  std::vector<TarEntry> entries;
  AddSmallFiles(entries, "A", 0, 200);
  entries.push_back(File("../ESCAPED.TXT", "outside"));
  AddSmallFiles(entries, "A", 200, 20);

  const ChildEnd end = Extract(dir, entries, dir / "dest");
  EXPECT_EQ(end.ShellStatus(), payload::kExitRefused) << end.err;
  EXPECT_NE(end.err.find("refused entry"), std::string::npos) << end.err;
  std::vector<std::string> before;
  for (int i = 0; i < 200; ++i) before.push_back("A/F" + std::to_string(i) + ".TXT");
  EXPECT_EQ(end.out, Shown(before));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(ReadFile(dir / ("dest/" + before[i])), Data(i)) << before[i];
  }
  EXPECT_FALSE(fs::exists(dir / "ESCAPED.TXT"));
  EXPECT_FALSE(fs::exists(dir / "dest/A/F200.TXT"));
}

TEST(SfxOrder, SmallFilesFillingAVolumeEndWithTheRefusalBeforeTheFileIsWritten) {
  TempDir dir("sfx-order");
  testsupport::SmallVolume volume(dir, "256k");
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  // 4,000 bytes take a page each: 64 pages hold 64 of them at most.
  std::vector<TarEntry> entries;
  for (int i = 0; i < 100; ++i) {
    entries.push_back(
        File("F" + std::to_string(100 + i) + ".TXT", std::string(4000, 'a' + i % 26)));
  }
  const ChildEnd end = Extract(dir, entries, volume.path() + "/SOFT");
  EXPECT_EQ(end.ShellStatus(), payload::kExitFull) << end.err;
  EXPECT_NE(end.err.find("the file is 4000 bytes"), std::string::npos) << end.err;
  EXPECT_NE(end.err.find("nothing of it was written"), std::string::npos) << end.err;
  // Every file before the refused one is whole; it and those after it are not there.
  int written = 0;
  while (written < 100 &&
         fs::exists(volume.path() + "/SOFT/F" + std::to_string(100 + written) + ".TXT")) {
    EXPECT_EQ(ReadFile(volume.path() + "/SOFT/F" + std::to_string(100 + written) + ".TXT"),
              std::string(4000, 'a' + written % 26));
    ++written;
  }
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 100);
  for (int i = written; i < 100; ++i) {
    EXPECT_FALSE(fs::exists(volume.path() + "/SOFT/F" + std::to_string(100 + i) + ".TXT")) << i;
  }
}

// ThreadSanitizer's run-time library does not start under a file size limit this small.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DERVANTO_THREAD_SANITIZER_BUILD 1
#endif
#endif

TEST(SfxOrder, TheFileSizeLimitEndsTheExtractionAsASignalAndRemovesThePartialFile) {
#ifdef DERVANTO_THREAD_SANITIZER_BUILD
  GTEST_SKIP() << "the thread sanitizer's run-time library needs files beyond the limit";
#endif
  TempDir dir("sfx-order");
  const ChildEnd end = Extract(dir,
                               {File("A.TXT", std::string(100, 'a')),
                                File("B.TXT", std::string(5000, 'b')), File("C.TXT", "c")},
                               dir / "dest", 2048);
  EXPECT_EQ(end.ShellStatus(), 128 + SIGXFSZ) << end.err;
  EXPECT_NE(end.err.find("B.TXT: interrupted by signal"), std::string::npos) << end.err;
  EXPECT_EQ(ReadFile(dir / "dest/A.TXT"), std::string(100, 'a'));
  EXPECT_FALSE(fs::exists(dir / "dest/B.TXT"));
  EXPECT_FALSE(fs::exists(dir / "dest/C.TXT"));
}

}  // namespace
