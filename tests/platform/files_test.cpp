// Host files (raw, executable, text) and the DOS services over the drive table:
// attributes, wildcard search, directories, deletion and temporary names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/posix/dos_paths.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::CreateMode;
using platform::File;
using testsupport::EnvScope;
using testsupport::ReadFile;
using testsupport::TempDir;

// The mask drops the file type and keeps the permission, set-id and sticky bits, so callers can
// compare the result with an octal literal such as 0700. The struct starts zeroed because a failed
// stat is reported without leaving the function, and the return below still reads st_mode.
mode_t ModeOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
  return st.st_mode & 07777;
}

TEST(FileTest, CreateTruncatesAndTextModeWritesCrLf) {
  TempDir dir{"files"};
  // The old text is longer than the five bytes written next, so a Create that failed to truncate
  // would leave a tail for ReadFile to show.
  const std::string data = dir.WriteFile("old.bin", "previous contents that are longer");
  {
    File f = File::Create(data, CreateMode::kData);
    ASSERT_TRUE(f.IsOpen());
    // In data mode a line feed passes through unchanged: five bytes in, the same five on disk.
    EXPECT_EQ(f.Write("ab\ncd", 5), 5u);
    EXPECT_TRUE(f.Close());
  }
  EXPECT_EQ(ReadFile(data), "ab\ncd");

  const std::string text = dir / "response.txt";
  File t = File::Create(text, CreateMode::kText);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.Write("\nn\n", 3), 3u);  // counts the caller's bytes, not the CR added
  EXPECT_TRUE(t.Close());
  // Three bytes become five, since both line feeds gain a CR. The first one opens the file, so the
  // translation has to work with no byte before it.
  EXPECT_EQ(ReadFile(text), "\r\nn\r\n");
}

TEST(FileTest, ExecutablesAreOwnerOnlyEvenOverAnExistingFile) {
  TempDir dir{"files"};
  const std::string fresh = dir / "NEW.EXE";
  // The system applies a creation mode only to files it creates. An existing file keeps its old
  // bits unless they are changed explicitly, so this second path checks a different step from the
  // fresh one.
  const std::string existing = dir.WriteFile("OLD.EXE", "old", 0666);
  for (const std::string& path : {fresh, existing}) {
    File f = File::Create(path, CreateMode::kExecutable);
    ASSERT_TRUE(f.IsOpen()) << path;
    EXPECT_EQ(f.Write("MZ", 2), 2u);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ModeOf(path), 0700u) << path;
    EXPECT_EQ(ReadFile(path), "MZ");
  }
}

TEST(FileTest, ReadSeekAndLength) {
  TempDir dir{"files"};
  // The moves below share one file position: seek to 4, read 3 and stand at 7, go back 5 to 2,
  // then read the 8 bytes left before the end at 10.
  File f = File::OpenRead(dir.WriteFile("data", "0123456789"));
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Length(), 10);
  char buffer[16] = {};
  ASSERT_TRUE(f.SeekTo(4));
  EXPECT_EQ(f.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "456");
  ASSERT_TRUE(f.SeekBy(-5));
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 8u);  // fewer at the end of the file
  EXPECT_EQ(std::string(buffer, 8), "23456789");
  // At the end of the file a read gives 0 bytes, which is how a caller tells the end from a merely
  // short read.
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 0u);

  EXPECT_FALSE(File::OpenRead(dir / "missing").IsOpen());
  // Create makes the file but none of the directories above it. Failure shows as a File that is
  // not open, so callers must test IsOpen before using it.
  EXPECT_FALSE(File::Create(dir / "no/such/dir/file", CreateMode::kData).IsOpen());
}

TEST(FileTest, FullDriveLeavesEnospcThroughClose) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Both modes run because text mode expands line breaks on the way out, and the short count and
  // the error code must survive that step too.
  for (CreateMode mode : {CreateMode::kData, CreateMode::kText}) {
    File f = File::Create("/dev/full", mode);
    ASSERT_TRUE(f.IsOpen());
    // Opening /dev/full succeeds and writing to it fails with ENOSPC. The failure has to appear in
    // the count of this very call; the check accepts any short count, not just 0.
    EXPECT_LT(f.Write("payload\n", 8), 8u);
    EXPECT_EQ(f.Status().code, ENOSPC);
    // Close reports the earlier write failure as its own result and must not replace the stored
    // code, which is read again below.
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.Status().code, ENOSPC);  // the caller tests it after closing its files
    EXPECT_EQ(f.Status().kind, platform::ResultKind::kFull);
  }
}

// The copy between two open files, here through a 4-byte buffer: from a file, from a pipe,
// into a text file and onto a full drive, each ending with the result kind the caller acts
// on.
TEST(FileTest, CopyFromMovesBytesFromPositionToPosition) {
  TempDir dir{"files"};
  const std::string source_path = dir.WriteFile("source", "0123456789abcdef");
  // Smaller than the counts in the table, so a copy through it takes several rounds: 10 bytes need
  // 4, 4 and 2.
  std::uint8_t buffer[4];
  // Each case gives a start offset and a count of source bytes. Start 2 with count 10 takes
  // offsets 2 to 11, "23456789ab". Start 10 with count 100 finds only 6 of the 16 bytes left, so
  // the copy ends early with kSourceEnded.
  const struct {
    const char* name;
    CreateMode mode;
    std::int64_t start;
    std::uint64_t count;
    platform::CopyResult result;
    std::string written;
  } cases[] = {
      {"part of a file", CreateMode::kData, 2, 10, platform::CopyResult::kDone, "23456789ab"},
      {"past its end", CreateMode::kData, 10, 100, platform::CopyResult::kSourceEnded, "abcdef"},
      {"into a text file", CreateMode::kText, 0, 12, platform::CopyResult::kDone, "0123456789ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File source = File::OpenRead(source_path);
    // The cases share one target name and rely on Create truncating it: the second case writes 6
    // bytes over the 10 left by the first.
    File target = File::Create(dir / "target", c.mode);
    ASSERT_TRUE(source.SeekTo(c.start));
    const platform::CopyOutcome outcome = target.CopyFrom(source, c.count, buffer);
    EXPECT_EQ(outcome.result, c.result);
    // The size of the written text can stand for the copied count only because this source has no
    // line breaks. In the text case each one would make the file longer than the count.
    EXPECT_EQ(outcome.copied, c.written.size());
    EXPECT_TRUE(target.Close());
    EXPECT_EQ(ReadFile(dir / "target"), c.written);
    char next = 0;  // the source's position moved on by what was copied
    // After kSourceEnded there is no next byte to read, so the position is probed only when the
    // full count was copied.
    if (c.result == platform::CopyResult::kDone) {
      EXPECT_EQ(source.Read(&next, 1), 1u);
      // For start 2 and count 10 the next byte is at index 12, which is 'c'; the text case, 0 plus
      // 12, comes to the same byte.
      EXPECT_EQ(next, "0123456789abcdef"[c.start + static_cast<std::int64_t>(c.count)]);
    }
  }

  // Across page boundaries from an offset on none, as a payload inside a program lies.
  std::string pages(3 * 4096 + 100, '\0');
  // 53 does not divide 4096, so each page begins at a different point of the pattern, 15 letters
  // further on. A page copied twice or to the wrong place therefore changes the result.
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<char>('A' + i % 53);
  File paged = File::OpenRead(dir.WriteFile("pages", pages));
  File paged_copy = File::Create(dir / "paged_copy", CreateMode::kData);
  // Offset 4095 is the last byte of the first page. Copying 8200 bytes from there ends at 12295
  // and crosses the page boundaries at 4096, 8192 and 12288.
  ASSERT_TRUE(paged.SeekTo(4095));
  EXPECT_EQ(paged_copy.CopyFrom(paged, 8200, buffer).result, platform::CopyResult::kDone);
  // The second copy goes on from 12295 in a source of 12388 bytes, so it gets 93 bytes and meets
  // the end long before 10000.
  EXPECT_EQ(paged_copy.CopyFrom(paged, 10000, buffer).result, platform::CopyResult::kSourceEnded);
  EXPECT_TRUE(paged_copy.Close());
  // Comparing the whole tail shows that the two copies join without a gap or an overlap, in the
  // source and in the target.
  EXPECT_EQ(ReadFile(dir / "paged_copy"), pages.substr(4095));

  // A text file gets its line breaks as CR LF whichever way the bytes come.
  File lines = File::OpenRead(dir.WriteFile("lines", "a\nb\n"));
  File text = File::Create(dir / "text", CreateMode::kText);
  // The count is in source bytes: 4 are asked for and taken, though 6 reach the file. Counting the
  // added CRs would stop the copy too early.
  EXPECT_EQ(text.CopyFrom(lines, 4, buffer).result, platform::CopyResult::kDone);
  EXPECT_TRUE(text.Close());
  EXPECT_EQ(ReadFile(dir / "text"), "a\r\nb\r\n");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Eleven bytes fit into the pipe's own buffer, so this write returns although nobody is reading
  // yet.
  ASSERT_EQ(::write(fds[1], "from a pipe", 11), 11);
  ::close(fds[1]);
  // Opening the /proc entry gives File its own descriptor for the pipe, so the original read end
  // can be closed next. The write end is already closed; while it stayed open, the copy would wait
  // for more data instead of seeing the end.
  File pipe_end = File::OpenRead("/proc/self/fd/" + std::to_string(fds[0]));
  ::close(fds[0]);
  ASSERT_TRUE(pipe_end.IsOpen());
  File from_pipe = File::Create(dir / "from_pipe", CreateMode::kData);
  // A pipe has no length to ask for, so only reading on finds its end: 64 bytes are requested and
  // 11 arrive.
  const platform::CopyOutcome piped = from_pipe.CopyFrom(pipe_end, 64, buffer);
  EXPECT_EQ(piped.result, platform::CopyResult::kSourceEnded);
  EXPECT_EQ(piped.copied, 11u);
  EXPECT_TRUE(from_pipe.Close());
  EXPECT_EQ(ReadFile(dir / "from_pipe"), "from a pipe");

  // An if rather than a skip, because the copies above have already been checked and should not be
  // reported as a skipped test.
  if (::access("/dev/full", W_OK) == 0) {
    File source = File::OpenRead(source_path);
    File full = File::Create("/dev/full", CreateMode::kData);
    // A target that cannot take the bytes gives a different result from a source that ran out, so
    // the caller can tell which side stopped the copy.
    EXPECT_EQ(full.CopyFrom(source, 16, buffer).result, platform::CopyResult::kDriveFull);
    EXPECT_FALSE(full.Close());
    EXPECT_EQ(full.Status().code, ENOSPC);
  }
}

// Room set aside is not content: the file is as long as what was written into it.
TEST(FileTest, PreallocationLeavesTheLengthToTheWrites) {
  TempDir dir{"files"};
  File f = File::Create(dir / "reserved", CreateMode::kExecutable);
  ASSERT_TRUE(f.IsOpen());
  // Reserving room depends on the file system, so a refusal skips the test instead of failing it.
  if (!f.Preallocate(1 << 20)) GTEST_SKIP() << "no preallocation on this file system";
  EXPECT_EQ(f.Write("MZ", 2), 2u);
  // One MiB is reserved and two bytes are written; the length must be 2 while the file is still
  // open, and the content must be the same two bytes after Close.
  EXPECT_EQ(f.Length(), 2);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(ReadFile(dir / "reserved"), "MZ");
}

TEST(FileTest, ProgramPathIsThisExecutable) {
  std::string path = platform::ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // This ties the test to the name of its own program: the path must contain platform_tests, so
  // renaming the test binary means changing this line.
  EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
}

// A pattern must cover the whole name, so "A*B" refuses "AxxBc". A question mark takes exactly one
// character here: "DISK?.EXE" refuses DISK10.EXE, and "?" refuses the empty name. A final ".*"
// also accepts a name with no dot, which is why "*.*" matches README and "DISK1.*" matches DISK1.
TEST(WildcardTest, DosPatternsMatchNamesIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".hidden", true},
      {"*", "a.b", true},
      {"*.EXE", "disk1.exe", true},
      {"*.EXE", "disk1.exe.bak", false},
      {"DISK?.EXE", "DISK1.EXE", true},
      {"DISK?.EXE", "DISK10.EXE", false},
      {"DISK1.*", "DISK1", true},
      {"disk1.exe", "DISK1.EXE", true},
      {"A*B", "AxxB", true},
      {"A*B", "AxxBc", false},
      {"?", "", false},
      {"*X*", "abXcd", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::dos_paths::MatchesWildcard(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
}

// Drive C over a fresh directory, A: a floppy slot.
class DosServicesTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order of declaration, and the
  // scopes below take their values from this directory.
  TempDir root_{"dossvc"};
  EnvScope drive_c_{"DERVANTO_DRIVE_C", root_.path()};
  EnvScope drive_a_{"DERVANTO_DRIVE_A", root_ / "A.img"};
  // Neither a current drive nor TMP is given a value. The tests then expect a path without a drive
  // letter to be looked up on C, and temporary files to land in the root of C.
  EnvScope current_{"DERVANTO_CURRENT_DRIVE", std::nullopt};
  EnvScope tmp_{"TMP", std::nullopt};
};

TEST_F(DosServicesTest, AttributesOfFilesDirectoriesAndRoots) {
  // The name on disk is in mixed case while the queries use all lower or all upper case, so each
  // part of the path has to be matched without regard to case, even on a host that tells them
  // apart.
  root_.WriteFile("Soft/Read.Me", "r", 0444);
  // The image file exists, so the refusal of A: below cannot be put down to a missing file.
  root_.WriteFile("A.img", "");
  EXPECT_TRUE(platform::FileAttributes("C:\\"));
  EXPECT_TRUE(platform::FileAttributes("C:"));
  EXPECT_TRUE(platform::FileAttributes("c:\\soft"));
  EXPECT_TRUE(platform::FileAttributes("C:\\SOFT\\READ.ME"));
  EXPECT_FALSE(platform::FileAttributes("C:\\SOFT\\MISSING"));
  EXPECT_FALSE(platform::FileAttributes("A:\\"));  // a floppy slot is no directory
  EXPECT_FALSE(platform::FileAttributes("Q:\\"));
  EXPECT_FALSE(platform::FileAttributes(""));
}

TEST_F(DosServicesTest, FindFirstSeesHiddenAndDirectoryEntriesButNotDots) {
  // A host directory lists "." and ".." even when it is empty. If the search counted them, *.*
  // would match here and the directory would never look empty.
  root_.MakeDir("Empty");
  root_.WriteFile("Hidden/.profile", "h");
  root_.MakeDir("Nested/Child");
  root_.WriteFile("Soft/DISK1.EXE", "x");
  EXPECT_FALSE(platform::FindFirst("C:\\EMPTY\\*.*"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(platform::FindFirst("C:\\HIDDEN\\*.*"));
  // The only entry here is a directory, so the search must accept directories as matches as well
  // as files.
  EXPECT_TRUE(platform::FindFirst("C:\\Nested\\*.*"));
  EXPECT_TRUE(platform::FindFirst("c:\\soft\\disk1.exe"));  // a plain name: the file is there
  EXPECT_TRUE(platform::FindFirst("C:\\SOFT"));             // a directory counts
  EXPECT_TRUE(platform::FindFirst("SOFT\\*.EXE"));          // on the current drive
  EXPECT_FALSE(platform::FindFirst("C:\\SOFT\\*.COM"));
  EXPECT_FALSE(platform::FindFirst("C:\\MISSING\\*.*"));
  // A path ending in a backslash leaves no name to search for, so it fails although the directory
  // itself exists.
  EXPECT_FALSE(platform::FindFirst("C:\\SOFT\\"));
  EXPECT_FALSE(platform::FindFirst("A:\\*.*"));
}

TEST_F(DosServicesTest, MakeRemoveAndDelete) {
  ::umask(022);
  EXPECT_TRUE(platform::MakeDirectory("C:\\Dest"));
  // This value depends on the umask set above: 022 takes the group and other write bits from 0777
  // and leaves 0755.
  EXPECT_EQ(ModeOf(root_ / "Dest"), 0755u);
  platform::Result failure;
  // The same directory in another case. A host that distinguishes case would happily create DEST
  // beside Dest, so the existing name has to be found first for EEXIST to come back.
  EXPECT_FALSE(platform::MakeDirectory("c:\\DEST", &failure));
  EXPECT_EQ(failure.code, EEXIST);
  EXPECT_FALSE(platform::MakeDirectory("C:\\NO\\PARENT"));
  EXPECT_FALSE(platform::MakeDirectory("A:\\DIR"));

  EXPECT_TRUE(platform::MakeDirectory("C:\\~TMP0000"));  // the work directory: owner only
  // The umask is the same one that gave Dest 0755, so the tighter mode comes from MakeDirectory
  // itself.
  EXPECT_EQ(ModeOf(root_ / "~TMP0000"), 0700u);

  root_.WriteFile("Dest/FILE.TXT", "f");
  platform::RemoveDirectory("C:\\DEST");  // not empty: ignored
  EXPECT_TRUE(platform::FileAttributes("C:\\DEST"));
  platform::DeleteFile("c:\\dest\\file.txt");
  EXPECT_FALSE(platform::FileAttributes("C:\\DEST\\FILE.TXT"));
  platform::RemoveDirectory("C:\\DEST");
  EXPECT_FALSE(platform::FileAttributes("C:\\DEST"));
  platform::DeleteFile("C:\\NOT\\THERE");  // failures are ignored
  platform::RemoveDirectory("C:\\NOT\\THERE");
}

TEST_F(DosServicesTest, TemporaryNamesAreNewShortFilesInTmpElseTheRoot) {
  // The assertion on the empty path leaves only this lambda, not the test. It has to come first,
  // because the lines after it cut the path at its last slash.
  auto check = [](const std::string& path, const std::string& dir) {
    ASSERT_FALSE(path.empty()) << std::strerror(errno);
    std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(path.substr(0, path.rfind('/')), dir);
    EXPECT_EQ(name.rfind("~TMP", 0), 0u) << name;
    // Eight characters is the DOS limit for a base name, so the four of the prefix leave room for
    // at most four digits.
    EXPECT_LE(name.size(), 8u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789", 4), std::string::npos) << name;
    // An empty string, as opposed to no value, means the file already exists: the name is reserved
    // by creating it.
    EXPECT_EQ(ReadFile(path), "");
  };

  TempDir tmp{"tmpdir"};
  {
    EnvScope tmp_set{"TMP", tmp.path()};
    std::string first = platform::TemporaryName("~TMP");
    // Called while the first file still exists, so the name must differ from one already taken.
    std::string second = platform::TemporaryName("~TMP");
    check(first, tmp.path());
    check(second, tmp.path());
    EXPECT_NE(first, second);
    // TemporaryName returns a host path, so this goes to DeleteHostFile and not to DeleteFile,
    // which is given DOS paths above.
    platform::DeleteHostFile(first);
    EXPECT_FALSE(ReadFile(first).has_value());
  }
  {
    // TMP is set but names a directory that does not exist; the file must then go to the root of
    // C, just as when TMP is not set.
    EnvScope tmp_missing{"TMP", tmp / "gone"};
    check(platform::TemporaryName("~TMP"), root_.path());
  }
  check(platform::TemporaryName("~TMP"), root_.path());
}

}  // namespace

// The callers above the platform choose their messages from these kinds, never from errno.
TEST_F(DosServicesTest, FailuresComeBackAsResultKindsWithTheSystemNumber) {
  using platform::ResultKind;
  platform::HeadlessDevice device;  // the child starts suspend the console
  // Together with the chmod below, this makes a file with the executable bit but nothing runnable
  // inside, so the start fails because of the contents and not the permissions.
  root_.WriteFile("PLAIN.EXE", "not a program");
  ::chmod((root_ / "PLAIN.EXE").c_str(), 0755);

  EXPECT_EQ(File::OpenRead(root_ / "missing").Status().kind, ResultKind::kNotFound);
  File outside = File::CreateAt("A:\\FILE", CreateMode::kData);  // a slot, not a directory
  EXPECT_FALSE(outside.IsOpen());
  EXPECT_EQ(outside.Status().kind, ResultKind::kNotFound);
  EXPECT_EQ(outside.Status().code, ENOENT);
  // CreateAt takes a DOS path and goes through the drive table, unlike Create, which is given host
  // paths in these tests.
  File made = File::CreateAt("c:\\new.dat", CreateMode::kData);
  EXPECT_TRUE(made.IsOpen());
  EXPECT_TRUE(made.Status().Ok());

  platform::Result failure;
  EXPECT_TRUE(platform::MakeDirectory("C:\\DIR", &failure));
  EXPECT_TRUE(failure.Ok());
  EXPECT_FALSE(platform::MakeDirectory("C:\\DIR", &failure));
  EXPECT_EQ(failure.kind, ResultKind::kExists);

  const struct {
    std::vector<std::string> args;
    ResultKind kind;
  } starts[] = {
      {{"dervanto-no-such-program"}, ResultKind::kNotFound},
      {{"C:\\PLAIN.EXE"}, ResultKind::kNotExecutable},
  };
  for (const auto& start : starts) {
    // Cleared before each start, so a kind left by the previous case cannot satisfy the checks.
    failure = {};
    EXPECT_EQ(platform::RunChild(start.args, &failure), -1) << start.args[0];
    EXPECT_EQ(failure.kind, start.kind) << start.args[0];
    EXPECT_NE(failure.code, 0) << start.args[0];
  }

  // This part stays last because the skip leaves the test at once; everything before it has then
  // already run.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  File full = File::Create("/dev/full", CreateMode::kData);
  ASSERT_TRUE(full.IsOpen());
  EXPECT_LT(full.Write("payload", 7), 7u);
  EXPECT_EQ(full.Status().kind, ResultKind::kFull);
  EXPECT_EQ(full.Status().code, ENOSPC);
}

// The tools open files through the standard library and take the reason from the
// platform: the kind they tell apart, the system's number and its text.
TEST(LibraryFailureTest, TheLastFileCallsFailureAsAResult) {
  TempDir dir("library");
  const std::string existing = dir.WriteFile("there", "x");
  // The x in "wbx" asks for exclusive creation, so an existing file is an error instead of being
  // truncated. Opening a directory for writing gives EISDIR, which has no kind of its own here and
  // comes back as kOther with the number kept.
  const struct {
    std::string path;
    const char* mode;
    platform::ResultKind kind;
    int code;
  } cases[] = {
      {dir / "missing/file", "rb", platform::ResultKind::kNotFound, ENOENT},
      {existing, "wbx", platform::ResultKind::kExists, EEXIST},
      {dir.path(), "wb", platform::ResultKind::kOther, EISDIR},
  };
  for (const auto& c : cases) {
    errno = 0;
    std::FILE* f = std::fopen(c.path.c_str(), c.mode);
    // Taken directly after fopen, because later library calls, fclose among them, may change
    // errno.
    const platform::Result failure = platform::LastLibraryFailure();
    const bool opened = f != nullptr;
    // Closed before the fatal assertion, which would otherwise leave the test with the stream
    // still open.
    if (opened) std::fclose(f);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(failure.kind, c.kind) << c.path;
    EXPECT_EQ(failure.code, c.code) << c.path;
    // Compared with strerror and not with a fixed text, since the wording depends on the C library
    // and the locale.
    EXPECT_EQ(failure.message, std::strerror(c.code)) << c.path;
  }
}
