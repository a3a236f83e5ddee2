// The names a folder takes on each system: the same stored name is a plain file on POSIX
// and a way out of the destination, a drive, a stream or a device on Windows.
#include "payload/entry_checks.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "payload/payload_format.h"

namespace {

using payload::NameRules;

struct EntryFree {
  void operator()(struct archive_entry* entry) const { archive_entry_free(entry); }
};

// The reason CheckEntry gives a regular file called `name` in a folder with -d, or "" when
// it takes it; `parts` receives the parts it would make.
std::string Refusal(const std::string& name, NameRules names, std::vector<std::string>& parts) {
  const std::unique_ptr<struct archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), 4);
  const payload::DestinationRules rules =
      payload::FolderRules("/dest", /*restore_directories=*/true, 255, 4096, names);
  std::vector<std::string_view> views;
  std::string reason;
  const int status = payload::CheckEntry(entry.get(), name.c_str(), rules, views, reason);
  parts.assign(views.begin(), views.end());
  if (status == payload::kExitOk) return "";
  EXPECT_EQ(status, payload::kExitRefused) << reason;
  EXPECT_FALSE(reason.empty());
  return reason;
}

constexpr const char* kTaken = nullptr;
constexpr const char* kLeaves = "leaves the destination";
constexpr const char* kAbsolute = "has an absolute name";
constexpr const char* kColon = "which Windows reads as a drive or a stream";
constexpr const char* kDevice = "is a device name on Windows";
constexpr const char* kTrailing = "ends in a dot or a space";
constexpr const char* kForbidden = "which Windows does not take in a name";

TEST(EntryChecks, EachSystemsFolderTakesTheNamesItCanHoldAndRefusesTheRest) {
  const struct {
    std::string name;
    const char* posix;    // a fragment of the refusal, or kTaken
    const char* windows;  // the same on Windows
  } cases[] = {
      {"SUB/FILE.TXT", kTaken, kTaken},
      {"SUB\\FILE.TXT", kTaken, kTaken},  // one name on POSIX, two parts on Windows
      {"../EVIL.TXT", kLeaves, kLeaves},
      {"..\\EVIL.TXT", kTaken, kLeaves},
      {"SUB\\..\\..\\EVIL.TXT", kTaken, kLeaves},
      {"SUB/..\\EVIL.TXT", kTaken, kLeaves},
      {"/abs1.txt", kAbsolute, kAbsolute},
      {"\\abs2.txt", kTaken, kAbsolute},
      {"C:/abs3.txt", kTaken, kColon},
      {"C:\\abs4.txt", kTaken, kColon},
      {"C:abs5.txt", kTaken, kColon},
      {"\\\\server\\share\\f.txt", kTaken, kAbsolute},
      {"\\\\?\\C:\\f.txt", kTaken, kAbsolute},
      {"//server/share/f.txt", kAbsolute, kAbsolute},
      {"FILE.TXT:hidden", kTaken, kColon},
      {"SUB/FILE.TXT::$DATA", kTaken, kColon},
      // Devices, in any case, with any extension, at any depth.
      {"NUL", kTaken, kDevice},
      {"nul.txt", kTaken, kDevice},
      {"Con.tar.gz", kTaken, kDevice},
      {"SUB/aux", kTaken, kDevice},
      {"prn.", kTaken, kTrailing},
      {"COM1", kTaken, kDevice},
      {"lpt9.dat", kTaken, kDevice},
      {"COM\xC2\xB9", kTaken, kDevice},
      {"lpt\xC2\xB3.txt", kTaken, kDevice},
      {"NUL .txt", kTaken, kDevice},
      {"conout$", kTaken, kDevice},
      {"CONIN$.TXT", kTaken, kDevice},
      {"COM0", kTaken, kTaken},
      {"COM10", kTaken, kTaken},
      {"LPT", kTaken, kTaken},
      {"CONSOLE.TXT", kTaken, kTaken},
      {"NULL", kTaken, kTaken},
      {"COM\xC2\xB4", kTaken, kTaken},  // an acute accent, not a superscript digit
      // What Windows drops from the end of a name.
      {"name.", kTaken, kTrailing},
      {"name ", kTaken, kTrailing},
      {"SUB./F.TXT", kTaken, kTrailing},
      {"...", kTaken, kTrailing},
      {".. /F.TXT", kTaken, kTrailing},
      {".hidden", kTaken, kTaken},
      {"./SUB/./F.TXT", kTaken, kTaken},
      // Characters Windows keeps for itself.
      {"a<b", kTaken, kForbidden},
      {"a>b", kTaken, kForbidden},
      {"a\"b", kTaken, kForbidden},
      {"a|b", kTaken, kForbidden},
      {"what?", kTaken, kForbidden},
      {"*.TXT", kTaken, kForbidden},
      {"tab\there", "holds control characters", "holds control characters"},
  };
  for (const auto& c : cases) {
    for (const NameRules names : {NameRules::kPosix, NameRules::kWindows}) {
      const bool windows = names == NameRules::kWindows;
      SCOPED_TRACE(c.name + (windows ? " on Windows" : " on POSIX"));
      std::vector<std::string> parts;
      const std::string reason = Refusal(c.name, names, parts);
      const char* expected = windows ? c.windows : c.posix;
      if (expected == kTaken) {
        EXPECT_EQ(reason, "");
      } else {
        EXPECT_NE(reason.find(expected), std::string::npos) << reason;
      }
    }
  }
}

TEST(EntryChecks, WindowsSplitsANameAtEitherSeparatorAndPosixAtTheSlashOnly) {
  std::vector<std::string> parts;
  EXPECT_EQ(Refusal("A\\B/C.TXT", NameRules::kWindows, parts), "");
  EXPECT_EQ(parts, (std::vector<std::string>{"A", "B", "C.TXT"}));
  EXPECT_EQ(Refusal("A\\B/C.TXT", NameRules::kPosix, parts), "");
  EXPECT_EQ(parts, (std::vector<std::string>{"A\\B", "C.TXT"}));
  // A refusal quotes the whole name and the part at fault.
  const std::string reason = Refusal("SUB\\nul.txt", NameRules::kWindows, parts);
  EXPECT_EQ(reason, "\"SUB\\nul.txt\": \"nul.txt\" is a device name on Windows") << reason;
}

}  // namespace
