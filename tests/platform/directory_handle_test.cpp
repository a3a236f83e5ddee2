// The platform's writes below a directory, as the payload stub uses them: links are never
// followed, files are created exclusively, and each outcome comes back as its kind. Also
// the read-only mapping the stub reads its own file through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/directory_handle.h"
#include "platform/mapped_file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::DirectoryHandle;
using platform::EntryKind;
using platform::Result;
using platform::ResultKind;

// Both links lead out of the destination into a second temporary directory, so a call that
// followed one would show up there: the target's text is read again after the refused create and
// after the removal.
TEST(DirectoryHandleTest, LinksAreRefusedNeverFollowed) {
  testsupport::TempDir outside("dervanto-outside");
  const std::string target = outside.WriteFile("target.txt", "keep");
  testsupport::TempDir dest("dervanto-dest");
  ASSERT_EQ(symlink(outside.path().c_str(), (dest / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), (dest / "filelink").c_str()), 0);

  Result status;
  const DirectoryHandle root = DirectoryHandle::Open(dest.path(), status);
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(root.KindOf("dirlink"), EntryKind::kLink);
  EXPECT_FALSE(root.OpenChild("dirlink", status).IsOpen());
  EXPECT_FALSE(status.Ok());
  // The name is taken by a link, and that alone gives kExists, whatever the link points to. An
  // open that followed it could truncate or overwrite target.txt.
  EXPECT_FALSE(root.CreateFile("filelink", 0644, status).IsOpen());
  EXPECT_EQ(status.kind, ResultKind::kExists);
  EXPECT_EQ(testsupport::ReadFile(target), "keep");

  // Removing the link removes the link alone.
  EXPECT_TRUE(root.Remove("filelink").Ok());
  EXPECT_EQ(root.KindOf("filelink"), EntryKind::kNone);
  EXPECT_EQ(testsupport::ReadFile(target), "keep");
}

// One status variable is handed to each opening or creating call in turn, so it has to be checked
// before the next call that takes it.
TEST(DirectoryHandleTest, MakesOpensWritesAndTellsEachOutcome) {
  testsupport::TempDir dest("dervanto-dest");
  Result status;
  const DirectoryHandle root = DirectoryHandle::Open(dest.path(), status);
  ASSERT_TRUE(status.Ok());

  EXPECT_FALSE(root.OpenChild("sub", status).IsOpen());
  EXPECT_EQ(status.kind, ResultKind::kNotFound);
  EXPECT_TRUE(root.MakeChild("sub", 0755).Ok());
  EXPECT_EQ(root.MakeChild("sub", 0755).kind, ResultKind::kExists);
  EXPECT_EQ(root.KindOf("sub"), EntryKind::kDirectory);
  const DirectoryHandle sub = root.OpenChild("sub", status);
  ASSERT_TRUE(status.Ok());

  {
    // Held for the whole block, which spans the create and the mode change; the checks below
    // expect exactly the bits asked for, 0640 and 0700.
    const platform::FullModes full_modes;
    platform::NewFile file = sub.CreateFile("a.txt", 0640, status);
    ASSERT_TRUE(status.Ok());
    const std::string text = "hello";
    std::size_t written = 0;
    EXPECT_TRUE(
        file.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, written)
            .Ok());
    EXPECT_EQ(written, text.size());
    // Growing the five bytes of "hello" to 8 adds three zero bytes. The comparison below therefore
    // gives the string length explicitly, since a plain literal would end at the first zero.
    EXPECT_TRUE(file.Resize(8).Ok());
    // The time is set after the write and the resize, because either of them would move it to the
    // present again.
    EXPECT_TRUE(file.SetModified({1'000'000'000, 5}).Ok());
    EXPECT_TRUE(file.Close().Ok());
    EXPECT_EQ(sub.CreateFile("a.txt", 0640, status).IsOpen(), false);
    EXPECT_EQ(status.kind, ResultKind::kExists);
    // The directory's own time comes last: creating an entry in it updates that time. The second
    // create above fails and adds nothing.
    EXPECT_TRUE(sub.SetModeAndTime(0700, {2'000'000'000, 0}).Ok());
  }
  // A regular file has no kind of its own here; it is reported as kOther, apart from links,
  // directories and missing names.
  EXPECT_EQ(sub.KindOf("a.txt"), EntryKind::kOther);
  EXPECT_EQ(testsupport::ReadFile(dest / "sub/a.txt"), std::string("hello\0\0\0", 8));
  // The results are read with plain stat on the host path, independently of the handles under
  // test. The mask 0777 drops the file type bits from st_mode.
  struct stat info {};
  ASSERT_EQ(stat((dest / "sub/a.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 5);
  ASSERT_EQ(stat((dest / "sub").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_mtim.tv_sec, 2'000'000'000);
}

TEST(DirectoryHandleTest, DestinationPathsAreMadeAndAFileIsNoDirectory) {
  testsupport::TempDir dest("dervanto-dest");
  EXPECT_TRUE(platform::MakeDirectoryPath(dest / "one/two/three").Ok());
  EXPECT_TRUE(platform::IsHostDirectory(dest / "one/two/three"));
  EXPECT_TRUE(platform::MakeDirectoryPath(dest / "one/two").Ok());  // already there
  const std::string file = dest.WriteFile("plain", "x");
  EXPECT_FALSE(platform::IsHostDirectory(file));
  Result status;
  EXPECT_FALSE(DirectoryHandle::Open(file, status).IsOpen());
  EXPECT_EQ(status.kind, ResultKind::kNotDirectory);
  // The path runs through a plain file, so "below" can't be made, and the error names that cause
  // instead of a missing entry.
  EXPECT_EQ(platform::MakeDirectoryPath(file + "/below").kind, ResultKind::kNotDirectory);
}

TEST(MappedFileTest, MapsTheBytesOrSaysWhichStepFailed) {
  testsupport::TempDir dir("dervanto-map");
  const std::string path = dir.WriteFile("payload", "tar bytes");
  platform::MappedFile::Failure failure;
  const auto file = platform::MappedFile::Map(path, failure);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(file->Bytes().begin(), file->Bytes().end()), "tar bytes");
  // mmap refuses a length of zero, so an empty file is a case of its own. It must still give an
  // object, with no bytes, because a null result means failure.
  const auto empty = platform::MappedFile::Map(dir.WriteFile("empty", ""), failure);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Bytes().empty());

  // After a null result, failure tells both the step that went wrong and the kind of error; the
  // checks read it only then.
  EXPECT_EQ(platform::MappedFile::Map(dir / "missing", failure), nullptr);
  EXPECT_EQ(failure.step, platform::MappedFile::Step::kOpen);
  EXPECT_EQ(failure.status.kind, ResultKind::kNotFound);
}

}  // namespace
