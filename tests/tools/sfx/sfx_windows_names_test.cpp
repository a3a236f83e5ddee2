// The stub's folder extraction with the names of a Windows folder: an entry that would
// leave the destination there, name a drive, a server, a device or a name Windows trims is
// refused before anything of it is made, and nothing appears outside the destination.
// Linux runs the same extraction with the Windows rules chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "payload/archive_source.h"
#include "payload/entry_checks.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "tests/support/bin_dir.h"
#include "tests/support/file_tree.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tools/sfx/directory_destination.h"

namespace {

using tartest::File;
using tartest::TarEntry;
using testsupport::TempDir;

// Extracts `entries`, packed as a payload in `dir`, into `dir`/dest with -d and the
// Windows rules; the status, the reason in `error`.
int ExtractForWindows(const TempDir& dir, const std::vector<TarEntry>& entries,
                      std::string& error) {
  const auto stub = testsupport::ReadFile(testsupport::BinPath("quenby-sfx"));
  EXPECT_TRUE(stub.has_value());
  const std::string path = dir.WriteFile(
      "DISK1.EXE", tartest::PayloadOf(stub.value_or(""), tartest::MakeTarGz(entries)), 0755);
  payload::Trailer trailer;
  int status = payload::LocateArchive(path, "DISK1.EXE", trailer, error);
  if (status != payload::kExitOk) return status;
  const auto source = payload::ArchiveSource::Open(path, "DISK1.EXE", trailer, status, error);
  if (!source) return status;
  sfx::ExtractSettings settings;
  settings.restore_directories = true;
  settings.names = payload::NameRules::kWindows;
  return sfx::ExtractToDirectory(*source, dir / "dest", settings, error);
}

TEST(SfxWindowsNames, EntriesThatLeaveOrNameNoFileAreRefusedAndNothingIsWrittenOutside) {
  const char* const refused[] = {
      "..\\EVIL.TXT",
      "SUB\\..\\..\\EVIL.TXT",
      "C:\\EVIL.TXT",
      "C:EVIL.TXT",
      "\\\\server\\share\\EVIL.TXT",
      "\\\\?\\C:\\EVIL.TXT",
      "\\EVIL.TXT",
      "NUL",
      "SUB/nul.txt",
      "COM1.LOG",
      "name.",
      "name ",
      "FILE.TXT:stream",
      "a?b",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    TempDir dir("sfx-windows");
    std::string error;
    const int status =
        ExtractForWindows(dir, {File("FIRST.TXT", "first"), File(name), File("LAST.TXT")}, error);
    EXPECT_EQ(status, payload::kExitRefused) << error;
    // libarchive built for Windows hands the names over with '/' for every '\\'.
    std::string shown = name;
#ifdef _WIN32
    std::replace(shown.begin(), shown.end(), '\\', '/');
#endif
    EXPECT_NE(error.find("refused entry \"" + payload::EscapedName(shown) + "\""),
              std::string::npos)
        << error;
    // The entries before it are written, the refused one and those after it are not, and
    // nothing is made beside the destination.
    const std::map<std::string, std::string> tree = testsupport::TreeOf(dir.path());
    std::vector<std::string> names;
    for (const auto& [entry, what] : tree) names.push_back(entry);
    EXPECT_EQ(names, (std::vector<std::string>{"DISK1.EXE", "dest", "dest/FIRST.TXT"}));
  }
}

TEST(SfxWindowsNames, BothSeparatorsMakeDirectories) {
  TempDir dir("sfx-windows");
  std::string error;
  ASSERT_EQ(ExtractForWindows(dir, {File("SUB\\INNER\\A.TXT", "a"), File("SUB/B.TXT", "b")}, error),
            payload::kExitOk)
      << error;
  EXPECT_EQ(testsupport::ReadFile(dir / "dest/SUB/INNER/A.TXT"), "a");
  EXPECT_EQ(testsupport::ReadFile(dir / "dest/SUB/B.TXT"), "b");
}

}  // namespace
