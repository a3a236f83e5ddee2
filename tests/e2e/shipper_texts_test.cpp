// A set built with the shipper's own texts: their notice, their licence paged through to
// the acceptance page, their copyright words on the title bar and their closing line, and
// --license printing their licence.
#include <gtest/gtest.h>

#include <string>

#include "records/parse.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"

namespace {

using pty::Key;

constexpr const char* kDescription = R"(ExeName = "acmeset"
Version = "2.1"
ProductTitle = "Acme Widgets"
LongDescription = "The Acme Widgets toolkit"
NoticeFile = "NOTICE.TXT"
LicenseFile = "LICENSE.TXT"
ClosingLine = "Thank you for choosing Acme Widgets."
TitleCopyright = "Copyright (C) 2026 Acme"

[[Disk]]
FileName = "DISK1.EXE"
Title = "Acme Widgets"
Files = "disk1"
)";

// Must match ClosingLine in kDescription word for word; the screen test and the --list test both
// compare with it.
constexpr const char* kClosing = "Thank you for choosing Acme Widgets.";

// Five pages of ten clauses; page n starts with clause 10 (n - 1) + 1.
std::string Licence() {
  std::string text;
  // One clause a line and no page marks: the program itself splits the text into tens. The 50 here
  // is behind every "/6" and the "5 pages" expected below.
  for (int clause = 1; clause <= 50; ++clause)
    text += std::to_string(clause) + ". Acme clause number " + std::to_string(clause) + ".\n";
  return text;
}

std::string FirstClause(int page) {
  // Page 1 gives 10 * 0 + 1 = 1 and page 5 gives 10 * 4 + 1 = 41.
  const int clause = 10 * (page - 1) + 1;
  return std::to_string(clause) + ". Acme clause number " + std::to_string(clause) + ".";
}

class ShipperTextsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx"}, missing))
        << missing << " is not built";
    tmp.WriteFile("src/disk1/README.TXT", "Read me.\r\n");
    tmp.WriteFile("src/NOTICE.TXT",
                  "Copyright (C) 2026 Acme Widgets Ltd.\n\nThis set carries the Acme toolkit.\n");
    tmp.WriteFile("src/LICENSE.TXT", Licence());
    // Comes last because the description names the files written above.
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
  }
  testsupport::TempDir tmp{"textse2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string program = tmp / "ACMESET.EXE";
};

TEST_F(ShipperTextsE2eTest, TheScreensShowTheShippersTexts) {
  pty::PtySession session;
  ASSERT_TRUE(session.Start(
      {.argv = {program},
       .environment = {{"DERVANTO_DRIVE_C", drive_c}, {"DERVANTO_CURRENT_DRIVE", "C"}},
       .directory = drive_c}))
      << session.Error();
  ASSERT_TRUE(session.WaitForText("This set carries the Acme toolkit.")) << session.Failure();
  EXPECT_NE(session.RowText(11).find("Copyright (C) 2026 Acme Widgets Ltd."), std::string::npos)
      << session.ScreenDump();
  // Looks at the present screen only; the session's whole output is searched at the end.
  EXPECT_EQ(session.ScreenDump().find("Brantor"), std::string::npos) << session.ScreenDump();
  EXPECT_NE(session.RowText(2).find("Dervanto, Copyright (C) 2026 Acme"), std::string::npos)
      << session.RowText(2);
  session.SendKey(Key::kEnter);

  // Five pages of the shipper's, the acceptance page the sixth; PgUp goes back one.
  ASSERT_TRUE(session.WaitForText("Page 1/6")) << session.Failure();
  EXPECT_TRUE(session.WaitForText(FirstClause(1))) << session.Failure();
  for (int page = 2; page <= 5; ++page) {
    // Pages 2 and 4 are reached with PgDn, 3 and 5 with Enter, so both keys are shown to turn a
    // page.
    session.SendKey(page % 2 ? Key::kEnter : Key::kPgDn);
    ASSERT_TRUE(session.WaitForText("Page " + std::to_string(page) + "/6")) << session.Failure();
    EXPECT_TRUE(session.WaitForText(FirstClause(page))) << session.Failure();
  }
  session.SendKey(Key::kPgUp);
  ASSERT_TRUE(session.WaitForText("Page 4/6")) << session.Failure();
  // Clause 40 closes page 4, which runs from 31 to 40.
  EXPECT_TRUE(session.WaitForText("40. Acme clause number 40.")) << session.Failure();
  // Two keys with no wait between them: page 4 to 5, then to the acceptance page.
  session.SendKey(Key::kPgDn);
  session.SendKey(Key::kPgDn);
  ASSERT_TRUE(session.WaitForText("Page 6/6")) << session.Failure();
  EXPECT_TRUE(session.WaitForText("By accepting, you agree")) << session.Failure();
  // ReachLicenceField waits for this field too, but it expects four pages and cannot be used here.
  ASSERT_TRUE(session.WaitForText("[      ]")) << session.Failure();
  session.SendText("accept");
  ASSERT_TRUE(session.WaitForText("[accept")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(e2e::WaitForMenu(session));

  session.SendKey(Key::kF3);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_TRUE(session.WaitForText(kClosing)) << session.Failure();
  // Equality, not a search: the closing line must have the first row to itself.
  EXPECT_EQ(session.RowText(1), kClosing) << session.ScreenDump();
  EXPECT_EQ(session.Output().find("Brantor"), std::string::npos);
}

TEST_F(ShipperTextsE2eTest, TheCommandLineShowsThem) {
  std::string output;
  // Capture adds standard error to `output`, so the search for the other name covers both streams.
  ASSERT_EQ(e2e::Capture({program, "--license"}, output), 0) << output;
  EXPECT_EQ(output.find("Brantor"), std::string::npos) << output;
  for (int page = 1; page <= 5; ++page) {
    EXPECT_NE(output.find(FirstClause(page) + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Page " + std::to_string(page) + "/6\n"), std::string::npos);
  }
  EXPECT_NE(output.find("By accepting, you agree"), std::string::npos) << output;

  ASSERT_EQ(e2e::Capture({program, "--list"}, output), 0) << output;
  // The list counts the shipper's five pages; the page marks say 6 because they include the
  // acceptance page.
  EXPECT_NE(output.find("  License          the shipper's, 5 pages\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("  ClosingLine      the shipper's: \"" + std::string(kClosing) + "\""),
            std::string::npos)
      << output;
}

// The block is there only when a text is given: without the keys the data file is the
// program's own layout, the trailer right after the last payload.
TEST_F(ShipperTextsE2eTest, TheBlockFollowsThePayloadsOnlyWhenATextIsGiven) {
  std::string without = kDescription;
  for (const char* key : {"NoticeFile", "LicenseFile", "ClosingLine", "TitleCopyright"}) {
    const std::size_t at = without.find(key);
    // Removes the whole line, newline included: a key at 100 with its newline at 125 means 125 + 1
    // - 100 = 26 characters. Each key must be present, as erase throws when `at` is npos.
    without.erase(at, without.find('\n', at) + 1 - at);
  }
  const std::string plain = tmp / "PLAIN.EXE";
  ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, without, plain));
  for (const std::string& file : {program, plain}) {
    SCOPED_TRACE(file);
    testsupport::Bytes bytes;
    std::string error;
    ASSERT_TRUE(testsupport::ReadBytes(file, bytes, error)) << error;
    const records::ParsedDataFile parsed = records::ParseDataFile(bytes);
    ASSERT_EQ(parsed.failure, records::kReadOk) << parsed.texts_damage;
    ASSERT_EQ(parsed.records.size(), 1u);
    // Checked in both directions: the texts are found in `program` and absent from `plain`.
    EXPECT_EQ(parsed.texts.Any(), file == program);
    // The expected length is worked out again from the parsed record and the encoded texts, so
    // bytes belonging to neither would make the two differ.
    EXPECT_EQ(parsed.data_length,
              records::DataLengthFor(1, records::PayloadSize(parsed.records[0])) +
                  records::EncodeShipperTexts(parsed.texts).size());
  }
}

}  // namespace
