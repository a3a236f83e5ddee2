// The block of the shipper's texts: what is written, what is read back, and which damage
// the reader refuses, alone and at the end of a data file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "datafile/datafile.h"
#include "records/parse.h"
#include "records/shipper_texts.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Bytes;

// One text of each kind, with a line break, a second licence page and a byte above 0x7F, which all
// have to come back unchanged.
records::ShipperTexts AllFour() {
  records::ShipperTexts t;
  t.notice = "Copyright (C) 2026 Acme\nCopy it whole.";
  t.license_pages = {"ACME LICENCE\n\n1. You may use it.", "2. \xB3 No warranty."};
  t.closing_line = "Thank you for choosing Acme.";
  t.title_copyright = "Copyright (C) 2026 Acme";
  return t;
}

// Compared field by field, so a failure names the text that differs.
void ExpectSame(const records::ShipperTexts& a, const records::ShipperTexts& b) {
  EXPECT_EQ(a.notice, b.notice);
  EXPECT_EQ(a.license_pages, b.license_pages);
  EXPECT_EQ(a.closing_line, b.closing_line);
  EXPECT_EQ(a.title_copyright, b.title_copyright);
}

// Writes the low byte first over four bytes that must already be there; b does not grow.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A block of raw entries (kind, text), its length right.
Bytes Block(const std::vector<std::pair<int, std::string>>& entries) {
  // The length is left 0 here and filled in at the end, when the size is known. Entries are not
  // checked, so tests can pass unknown, repeated or misplaced kinds.
  Bytes b = {'T', 'X', '0', '1', 0, 0, 0, 0};
  for (const auto& [kind, text] : entries) {
    b.push_back(static_cast<std::uint8_t>(kind));
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, static_cast<std::uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
  }
  // The length counts the whole block: one entry "bye" gives 8 + 1 + 4 + 3 = 16.
  Put32(b, 4, static_cast<std::uint32_t>(b.size()));
  return b;
}

TEST(ShipperTexts, WrittenAndReadBackWhateverIsGiven) {
  // No texts give no block at all, since the reader refuses a block without texts.
  EXPECT_TRUE(records::EncodeShipperTexts({}).empty());
  const records::ShipperTexts all = AllFour();
  records::ShipperTexts only_line;
  only_line.closing_line = "Bye.";
  for (const records::ShipperTexts& t : {all, only_line}) {
    const Bytes block = records::EncodeShipperTexts(t);
    records::ShipperTexts back;
    std::string damage;
    ASSERT_TRUE(records::ParseShipperTexts(block, back, damage)) << damage;
    ExpectSame(back, t);
  }
}

TEST(ShipperTexts, DamagedBlocksAreRefusedWithTheirDamage) {
  const std::string ten_lines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
  struct Case {
    const char* name;
    std::function<Bytes()> block;
    const char* damage;
  };
  const Case cases[] = {
      {"shorter than its header",
       [] {
         return Bytes{'T', 'X', '0'};
       },
       "no \"TX01\" block"},
      {"another signature",
       [] {
         Bytes b = Block({{1, "x"}});
         b[3] = '2';
         return b;
       },
       "no \"TX01\" block"},
      {"length too small",
       [] {
         Bytes b = Block({{3, "bye"}});
         // Less than the 16 bytes the block really has; the next case says one more, 17. The
         // length must agree exactly.
         Put32(b, 4, 9);
         return b;
       },
       "block length 9, the payloads leave 16"},
      {"length too large",
       [] {
         Bytes b = Block({{3, "bye"}});
         Put32(b, 4, 17);
         return b;
       },
       "block length 17"},
      {"no texts", [] { return Block({}); }, "a block without texts"},
      {"unknown kind",
       [] {
         return Block({{5, "x"}});
       },
       "unknown text kind 5"},
      {"kind 0",
       [] {
         return Block({{0, "x"}});
       },
       "unknown text kind 0"},
      {"a text twice",
       [] {
         return Block({{3, "a"}, {3, "b"}});
       },
       "closing line twice"},
      {"out of order",
       [] {
         return Block({{4, "a"}, {1, "b"}});
       },
       "notice twice or out of order"},
      {"entry header cut",
       [] {
         Bytes b = Block({{3, "bye"}});
         b.insert(b.end(), {1, 0, 0});
         // The length is set right again, so the block passes that check and the reader gets to
         // the entry at byte 16, which has 3 of the 5 bytes of its header.
         Put32(b, 4, static_cast<std::uint32_t>(b.size()));
         return b;
       },
       "a text cut short at byte 16"},
      {"text past the block",
       [] {
         Bytes b = Block({{3, "bye"}});
         // Byte 9 starts the entry's length, after 8 bytes of block header and the kind; it says 4
         // where 3 are left.
         Put32(b, 9, 4);
         return b;
       },
       "the closing line runs past the block"},
      {"notice of eleven lines",
       [&] {
         return Block({{1, ten_lines + "\n11"}});
       },
       "the notice does not fit its screen"},
      {"licence page of eleven lines",
       [&] {
         // The form feed ends page one, so the eleven lines are all on page two: the limit holds
         // for each page.
         return Block({{2, "a\f" + ten_lines + "\n11"}});
       },
       "the licence does not fit its screen"},
      {"ninety-nine licence pages",
       [] {
         // 98 page breaks make 99 pages, empty ones counted.
         return Block({{2, std::string(98, '\f')}});
       },
       "the licence does not fit its screen"},
      {"a line wider than the screen",
       [] {
         return Block({{1, std::string(77, 'x')}});
       },
       "the notice does not fit its screen"},
      {"closing line of two lines",
       [] {
         return Block({{3, "a\nb"}});
       },
       "the closing line does not fit"},
      {"a control character",
       [] {
         return Block({{4, "a\x1B[2J"}});
       },
       "the title copyright does not fit"},
      {"a page break outside the licence",
       [] {
         return Block({{1, "a\fb"}});
       },
       "the notice does not fit"},
      {"a NUL",
       [] {
         // The length is given because the constructor would otherwise stop at the NUL and make a
         // plain "a".
         return Block({{3, std::string("a\0b", 3)}});
       },
       "the closing line does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records::ShipperTexts out;
    // A refused block must not leave earlier texts behind, so out starts with one.
    out.closing_line = "left from before";
    std::string damage;
    EXPECT_FALSE(records::ParseShipperTexts(c.block(), out, damage));
    EXPECT_NE(damage.find(c.damage), std::string::npos) << damage;
    EXPECT_FALSE(out.Any());
  }
  // The limits themselves pass: ten lines of 76 columns, 98 pages.
  records::ShipperTexts out;
  std::string damage;
  // substr(2) drops "1\n" and leaves nine lines, ten with the one of 76 columns; 97 page breaks
  // make 98 pages.
  EXPECT_TRUE(records::ParseShipperTexts(
      Block({{1, std::string(76, 'x') + "\n" + ten_lines.substr(2)}, {2, std::string(97, '\f')}}),
      out, damage))
      << damage;
  EXPECT_EQ(out.license_pages.size(), 98u);
}

// At the end of a data file: between the last payload and the trailer.
TEST(ShipperTexts, ReadFromTheDataFileWhenItHasTheBlock) {
  testsupport::DataFileRecipe recipe = testsupport::OneDiskRecipe();
  const Bytes without = testsupport::BuildProgramFile(recipe);
  records::ParsedDataFile parsed = records::ParseDataFile(without);
  EXPECT_EQ(parsed.failure, records::kReadOk);
  // A data file without the block is valid; it just has no texts.
  EXPECT_FALSE(parsed.texts.Any());

  recipe.texts_block = records::EncodeShipperTexts(AllFour());
  parsed = records::ParseDataFile(testsupport::BuildProgramFile(recipe));
  ASSERT_EQ(parsed.failure, records::kReadOk) << parsed.texts_damage;
  ExpectSame(parsed.texts, AllFour());

  // A payload size that leaves the block's first bytes to the payload.
  recipe.disks[0].payload_size = static_cast<std::uint32_t>(recipe.disks[0].payload.size() + 4);
  // The payload now takes in "TX01", so what is left after it starts with the block's length bytes
  // and is not recognised as a block.
  parsed = records::ParseDataFile(testsupport::BuildProgramFile(recipe));
  EXPECT_EQ(parsed.failure, records::kBadTexts);
  EXPECT_FALSE(parsed.texts.Any());
  EXPECT_NE(parsed.texts_damage.find("TX01"), std::string::npos);
}

TEST(ShipperTexts, TheRuntimeLoadsThemAndForgetsThemWithTheNextFile) {
  testsupport::TempDir dir("texts");
  testsupport::DataFileRecipe recipe = testsupport::OneDiskRecipe();
  recipe.texts_block = records::EncodeShipperTexts(AllFour());
  std::string error;
  const std::string path = dir / "PROG.EXE";
  ASSERT_TRUE(testsupport::WriteProgramFile(path, recipe, error)) << error;
  ASSERT_EQ(datafile::ReadDataFile(path), 0);
  ExpectSame(datafile::ShipperTexts, AllFour());

  ASSERT_TRUE(testsupport::WriteProgramFile(path, testsupport::OneDiskRecipe(), error)) << error;
  // Same path, now without a block: the global texts of the first load must be emptied by the
  // second.
  ASSERT_EQ(datafile::ReadDataFile(path), 0);
  EXPECT_FALSE(datafile::ShipperTexts.Any());
}

}  // namespace
