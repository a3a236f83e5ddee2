// The data file checks: which failure each broken program file gives, and what is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "datafile/datafile.h"
#include "platform/headless/headless.h"
#include "records/parse.h"
#include "report/error_report.h"
#include "termcodec/keys.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/death_regex.h"
#include "tests/support/screen_names.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport::cells;

using records::ParseDataFile;
using testsupport::Bytes;
using testsupport::DataFileRecipe;
using testsupport::MakerDisk;

// The default payload is 7 bytes long, which the length sums below count on. disk_id stays unset
// here; the tests that need a particular number set it.
MakerDisk Disk(int number, std::string payload = "payload") {
  MakerDisk d;
  d.FileName = "DISK" + std::to_string(number) + ".EXE";
  d.Title = "Disk " + std::to_string(number);
  d.payload.assign(payload.begin(), payload.end());
  return d;
}

DataFileRecipe Disks(int count) {
  DataFileRecipe recipe;
  for (int k = 1; k <= count; ++k) recipe.disks.push_back(Disk(k));
  return recipe;
}

// One program file and what ParseDataFile must say of it. bad_position is the 1-based place of the
// refused record and bad_number the number read from it; both stay 0 for the other results.
struct Case {
  const char* name;
  std::function<Bytes()> file;
  int failure;
  int bad_position = 0;
  int bad_number = 0;
  std::size_t records = 0;  // records loaded (the bad one included)
};

Bytes Program(const DataFileRecipe& recipe) { return testsupport::BuildProgramFile(recipe); }

// A program file of `count` disks whose recipe `edit` changes first.
std::function<Bytes()> Edited(int count, void (*edit)(DataFileRecipe&)) {
  // Captured by value, since the returned function runs after the parameters are gone; edit is a
  // plain function pointer, so the lambdas given for it cannot capture anything.
  return [count, edit] {
    DataFileRecipe recipe = Disks(count);
    edit(recipe);
    return Program(recipe);
  };
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ParseDataFile, FailuresAndEdgeCases) {
  // Only the low four bits of DiskId count: 0x31 is disk 1, 0xE2 is disk 2 and 0x10 is number 0.
  // They reach 15 at most, so a sixteenth record can never carry its own number; this is what
  // stops NbDisks 200 at position 16. The two signatures must match each other byte for byte,
  // though lower or mixed case is accepted.
  const Case cases[] = {
      {"one disk", [] { return Program(Disks(1)); }, records::kReadOk, 0, 0, 1},
      {"data file at offset 0", [] { return testsupport::BuildDataFile(Disks(2)); },
       records::kReadOk, 0, 0, 2},
      {"no disks", [] { return Program(Disks(0)); }, records::kReadOk},
      {"fifteen disks", [] { return Program(Disks(15)); }, records::kReadOk, 0, 0, 15},
      {"empty file", [] { return Bytes{}; }, records::kInvalidSignature},
      {"shorter than a trailer", [] { return Text("EX01EX0"); }, records::kInvalidSignature},
      {"no data file", [] { return Text("#!/bin/sh\necho just a program\n"); },
       records::kInvalidSignature},
      {"wrong trailer signature",
       Edited(1, [](DataFileRecipe& s) { s.trailer_signature = "EX02"; }),
       records::kInvalidSignature},
      {"both signatures lower case",
       Edited(1, [](DataFileRecipe& s) { s.trailer_signature = s.leading_signature = "ex01"; }),
       records::kReadOk, 0, 0, 1},
      {"same mixed case both ends",
       Edited(1, [](DataFileRecipe& s) { s.trailer_signature = s.leading_signature = "Ex01"; }),
       records::kReadOk, 0, 0, 1},
      {"lower-case trailer, upper-case leading",
       Edited(1, [](DataFileRecipe& s) { s.trailer_signature = "ex01"; }), records::kCrossMatch},
      {"leading signature differs",
       Edited(1, [](DataFileRecipe& s) { s.leading_signature = "EX00"; }), records::kCrossMatch},
      {"DataLength beyond the start of the file",
       Edited(1, [](DataFileRecipe& s) { s.data_length = 0x7FFFFFFF; }), records::kCrossMatch},
      {"DataLength 0", Edited(1, [](DataFileRecipe& s) { s.data_length = 0; }),
       records::kCrossMatch},
      {"DataLength 8: the trailer matches itself",
       Edited(0, [](DataFileRecipe& s) { s.data_length = 8; }), records::kCrossMatch},
      {"DataLength too small for the header",
       [] {
         // The data file is said to start one byte in, where "EEX01..." puts a matching
         // signature; the header read from there would run into the trailer.
         auto s = Disks(0);
         // Signature and name stand next to each other as "EEX01abc"; read from the second byte
         // on, this gives "EX01", the trailer's signature.
         s.leading_signature = "EEX0";
         s.ExeName = "1abc";
         // A data file without disks is 2092 bytes of header and 8 of trailer, 2100 in all, so
         // 2099 puts its start at byte 1. A header of 2092 bytes from there would end at 2093, one
         // byte into the trailer.
         s.data_length = 2099;
         return testsupport::BuildDataFile(s);
       },
       records::kCrossMatch},
      {"DataLength too small for the records declared",
       // Two records missing: a short payload cannot stand in for them.
       Edited(1, [](DataFileRecipe& s) { s.nb_disks = 3; }), records::kCrossMatch},
      {"DiskId 0x31 is disk 1", Edited(1, [](DataFileRecipe& s) { s.disks[0].disk_id = 0x31; }),
       records::kReadOk, 0, 0, 1},
      {"upper bits of DiskId ignored",
       Edited(2, [](DataFileRecipe& s) { s.disks[1].disk_id = 0xE2; }), records::kReadOk, 0, 0, 2},
      {"records 1, 3", Edited(2, [](DataFileRecipe& s) { s.disks[1].disk_id = 3; }),
       records::kBadDiskId, 2, 3, 2},
      {"first record numbered 0", Edited(1, [](DataFileRecipe& s) { s.disks[0].disk_id = 0x10; }),
       records::kBadDiskId, 1, 0, 1},
      {"sixteen disks", Edited(16, [](DataFileRecipe& s) { s.disks[15].disk_id = 0; }),
       records::kBadDiskId, 16, 0, 16},
      {"NbDisks 200 stops at the sixteenth record",
       Edited(16, [](DataFileRecipe& s) { s.nb_disks = 200; }), records::kBadDiskId, 16, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.file();
    const records::ParsedDataFile parsed = ParseDataFile(bytes);
    EXPECT_EQ(parsed.failure, c.failure);
    EXPECT_EQ(parsed.bad_position, c.bad_position);
    EXPECT_EQ(parsed.bad_number, c.bad_number);
    // A refused record is still counted: with records 1, 3 the second is the bad one and two are
    // kept.
    EXPECT_EQ(parsed.records.size(), c.records);
    // A bad disk number is found only after the header has been accepted, so the header stays
    // loaded; a signature or length failure leaves it unloaded.
    EXPECT_EQ(parsed.header_loaded,
              c.failure == records::kReadOk || c.failure == records::kBadDiskId);
  }
}

TEST(ParseDataFile, LoadsHeaderAndRecordsAtTheirOffsets) {
  DataFileRecipe recipe = Disks(2);
  recipe.ExeName = "abcd1234";
  recipe.ReadmeFile = "Readme.txt";
  recipe.HDDCopy = false;
  recipe.disks[0].Bootable = true;
  recipe.disks[1].DstSubDir = "SUB";
  recipe.disks[1].payload = Text("second payload");
  const Bytes bytes = Program(recipe);
  const auto parsed = ParseDataFile(bytes);
  ASSERT_EQ(parsed.failure, records::kReadOk);

  // DataLength counts from the leading signature to the end of the trailer, so the start is found
  // back from the end of the file, whatever program stands before it.
  const std::size_t start = bytes.size() - parsed.data_length;
  EXPECT_EQ(parsed.start, static_cast<std::int64_t>(start));
  // Payloads of 7 and 14 bytes: 2092 + 2 * 1392 + 21 + 8 = 4905 bytes.
  EXPECT_EQ(parsed.data_length, records::DataLengthFor(2, 7 + 14));
  // Nine bytes, so the NUL after the eight letters is compared too; the name follows the four
  // bytes of the signature.
  EXPECT_EQ(std::memcmp(&bytes[start + 4], "abcd1234", 9), 0);
  EXPECT_EQ(records::FieldText(parsed.header.ExeName), "abcd1234");
  EXPECT_EQ(records::FieldText(parsed.header.ReadmeFile), "Readme.txt");
  EXPECT_EQ(parsed.header.NbDisks, 2);
  EXPECT_EQ(parsed.header.Flags, 0x01);
  EXPECT_FALSE(records::HDDCopy(parsed.header));
  EXPECT_TRUE(records::Bootable(parsed.records[0]));
  EXPECT_FALSE(records::Bootable(parsed.records[1]));
  EXPECT_EQ(records::PayloadSize(parsed.records[1]), 14u);
  EXPECT_EQ(records::FieldText(parsed.records[1].DstSubDir), "SUB");
  // The first payload starts right after the last record.
  EXPECT_EQ(std::memcmp(&bytes[start + 2092 + 2 * 1392], "payload", 7), 0);
}

// A field filled to its last byte is no failure: the parser ends the text inside the field, so
// that code reading up to a NUL does not run on into the next one.
TEST(ParseDataFile, TextsWithoutTerminatorAreCutInsideTheirFields) {
  DataFileRecipe recipe = Disks(1);
  recipe.unterminated_header_texts = true;
  recipe.disks[0].unterminated_texts = true;
  const auto parsed = ParseDataFile(Program(recipe));
  ASSERT_EQ(parsed.failure, records::kReadOk);
  EXPECT_TRUE(records::TextsTerminated(parsed.header));
  EXPECT_TRUE(records::TextsTerminated(parsed.records[0]));
  EXPECT_EQ(records::FieldText(parsed.header.Version), std::string(32, 'X'));
  EXPECT_EQ(records::FieldText(parsed.records[0].Title), std::string(32, 'X'));
}

// Blanks and the frames' sides and edges, around a dialog's text.
const std::string kFrameGlyphs = " " + Glyph(kDoubleVertical) + Glyph(kSingleVertical) +
                                 Glyph(kSingleHorizontal) + Glyph(kDoubleHorizontal);

// A headless device that, when the ERROR dialog waits for its key, writes the screen's
// text rows to standard error, where a death test can match them.
class DialogToStderr : public platform::HeadlessDevice {
 public:
  // The dialog asks for its key once its text is on the screen, so this is the moment to print it.
  // Each row with words comes out as "[text]" with nothing between rows, which lets a pattern ask
  // for lines that follow one another.
  int ReadKey(const termcodec::TextScreen& screen) override {
    for (int row = 1; row <= termcodec::kScreenRows; ++row) {
      std::string text = RowText(row);
      const auto first = text.find_first_not_of(kFrameGlyphs);
      const auto last = text.find_last_not_of(kFrameGlyphs);
      // A row with a letter has something outside the frame's glyphs, so first and last are valid;
      // for a blank row first would be npos and substr would throw.
      const bool words =
          text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
          std::string::npos;
      if (words) std::fprintf(stderr, "[%s]", text.substr(first, last - first + 1).c_str());
    }
    std::fflush(stderr);
    return HeadlessDevice::ReadKey(screen);
  }
};

// Runs ReadDataFile on the file the way the program does at start-up: the ERROR dialog is
// closed with Enter and the process ends.
void ReadAndConfirm(const std::string& path) {
  DialogToStderr device;
  // The missing file is expected to end with 1, the value set here; the other failures bring codes
  // of their own, 2, 3, 5 and 6.
  report::ExitStatus = 1;
  device.PushKey(termcodec::kKeyEnter);
  (void)datafile::ReadDataFile(path);  // a failure ends the process
  // Reached only when no failure ended the process; 100 is none of the expected statuses, so the
  // test then fails and this line tells why.
  std::fprintf(stderr, "ReadDataFile returned\n");
  std::exit(100);
}

class ReadDataFileTest : public testing::Test {
 public:
  // Writes to the same path each time, so a later call replaces the file of an earlier one.
  std::string Write(const DataFileRecipe& recipe) {
    std::string error;
    const std::string path = dir_ / "PROG.EXE";
    EXPECT_TRUE(testsupport::WriteProgramFile(path, recipe, error)) << error;
    return path;
  }
  testsupport::TempDir dir_{"reader"};
};

TEST_F(ReadDataFileTest, LoadsTheTableAndReturnsZero) {
  DataFileRecipe recipe = Disks(3);
  // The low four bits are 2, as the second record needs; the upper bits alone must make the disk
  // bootable below, as Bootable is not set.
  recipe.disks[1].disk_id = 0x32;
  recipe.unterminated_header_texts = true;
  const std::string path = Write(recipe);
  // Stands for flags left from an earlier file, which ReadDataFile has to reset.
  datafile::PayloadWritten.fill(true);
  ASSERT_EQ(datafile::ReadDataFile(path), 0);
  EXPECT_EQ(datafile::Description.NbDisks, 3);
  EXPECT_EQ(records::FieldText(datafile::Description.ExeName), std::string(256, 'X'));
  // Disks are numbered from 1, and entries past NbDisks stay null, here from 4 up to kMaxDisks.
  for (int k = 1; k <= records::kMaxDisks; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(datafile::DiskTable[k] != nullptr, k <= 3);
    EXPECT_FALSE(datafile::PayloadWritten[k]);
  }
  EXPECT_EQ(records::FieldText(datafile::DiskTable[2]->FileName), "DISK2.EXE");
  EXPECT_TRUE(records::Bootable(*datafile::DiskTable[2]));

  // A second load with no disks leaves nothing of the first.
  ASSERT_EQ(datafile::ReadDataFile(Write(Disks(0))), 0);
  for (const auto& entry : datafile::DiskTable) EXPECT_EQ(entry, nullptr);
}

TEST_F(ReadDataFileTest, EveryFailureEndsWithItsCodeAndMessage) {
  struct Fatal {
    const char* name;
    std::function<Bytes()> file;  // null: no file at all
    int status;
    // The message lines, as the dialog shows them: a POSIX extended expression, in which
    // a ']' outside a bracket expression stands for itself.
    const char* dialog;
  };
  const Fatal cases[] = {
      {"missing file", nullptr, 1, "\\[Unable to open file: .*NONE\\.EXE\\.]"},
      {"no data file", [] { return Text("just a program"); }, 2,
       "\\[The data file is not valid:]\\[invalid signature:]\\[[^]]*/PROG\\.EXE\\.]"},
      {"signatures differ in case",
       Edited(1, [](DataFileRecipe& s) { s.trailer_signature = "ex01"; }), 3,
       "\\[The data file is not valid:]\\[signature Cross Match failed:]"
       "\\[[^]]*/PROG\\.EXE\\.]"},
      {"DataLength past the start", Edited(1, [](DataFileRecipe& s) { s.data_length = 1u << 30; }),
       3, "\\[signature Cross Match failed:]"},
      {"records 1, 3", Edited(2, [](DataFileRecipe& s) { s.disks[1].disk_id = 3; }), 5,
       "\\[The data file is not valid:]\\[bad disk ID 2: 3\\.]"},
      {"sixteen disks", [] { return Program(Disks(16)); }, 5, "\\[bad disk ID 16: 0\\.]"},
      {"bytes after the payloads that are no block of texts",
       Edited(1, [](DataFileRecipe& s) { s.texts_block = Text("junk after the payload"); }), 6,
       "\\[The data file is not valid:]\\[the shipper's texts: no \"TX01\" block after the "
       "payloads\\.]"},
  };
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays unwritten when the case has no file function, which gives the missing file.
    std::string path = dir_ / "NONE.EXE";
    if (c.file) {
      path = dir_ / "PROG.EXE";
      std::string error;
      ASSERT_TRUE(testsupport::WriteBytes(path, c.file(), error)) << error;
    }
    // The call runs in a child process; its exit status is compared, and its standard error,
    // filled by DialogToStderr, is searched for the title and then the message rows.
    EXPECT_EXIT(ReadAndConfirm(path), testing::ExitedWithCode(c.status),
                testsupport::ContainsExtendedRegex(std::string("ERROR.*") + c.dialog));
  }
}

}  // namespace
