// The agreement screen: its layout and every row of its state table, driven by keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/run_screens.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::Key;
using flowtest::RecordingDevice;
using flowtest::ScreenShot;

// The page a picture shows, from the footer on row 21; 0 when none is shown.
int PageShown(const ScreenShot& shot) {
  // Columns 64 to 71 hold eight characters, just enough for "Page 3/4": the prefix is matched at
  // position 0, the digit is at index 5 and the rest must be "/4", which gives 3. A dialog or
  // another footer text there gives 0, which matches no expected page.
  const std::string footer = shot.Row(21, 64, 71);
  if (footer.rfind("Page ", 0) != 0 || footer.substr(6) != "/4") return 0;
  return footer[5] - '0';
}

// The answer field, brackets included.
std::string Field(const ScreenShot& shot) { return shot.Row(19, 36, 43); }

// One key to feed and what must be on screen before it takes effect. The page is compared in
// StateTable; the other tests take just the key from these lists.
struct Step {
  int key;
  int page;  // the page shown while this key is awaited
};

// The expected page is fixed at 4, where the answer field is, so these steps belong after
// kToLastPage.
std::vector<Step> Typed(const std::string& text) {
  std::vector<Step> steps;
  for (char c : text) steps.push_back({Key(c), 4});
  return steps;
}

// Keeps the order of the parts, so each part must start on the page where the one before it ended.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Must start on page 1. The pages are those seen before each key, so 1, 2, 3 here means that the
// next read finds page 4. ENTER and PgDn are mixed so that both are exercised as paging keys.
const std::vector<Step> kToLastPage = {
    {termcodec::kKeyEnter, 1}, {termcodec::kKeyPgDn, 2}, {termcodec::kKeyEnter, 3}};
const std::vector<Step> kAccept = Join({Typed("ACCEPT"), {{termcodec::kKeyEnter, 4}}});

// The bell count covers the whole run, not a single step.
struct Case {
  const char* name;
  std::vector<Step> steps;
  int bells;
};

TEST(FlowAgreement, StateTable) {
  using termcodec::kKeyEnter;
  using termcodec::kKeyEsc;
  using termcodec::kKeyPgDn;
  using termcodec::kKeyPgUp;
  // In the seventh-letter row the field holds six letters, so typing ACCEPTS leaves ACCEPS and
  // ENTER rings once. Backspace then removes the S, and T completes ACCEPT. In the row that goes
  // back a page, the two PgUp keys lead from page 3 to page 1, where kToLastPage has to begin.
  const Case cases[] = {
      {"ENTER and PgDn page forward, the word accepts", Join({kToLastPage, kAccept}), 0},
      {"PgUp on page 1 rings and stays", Join({{{kKeyPgUp, 1}}, kToLastPage, kAccept}), 1},
      {"PgUp goes back a page",
       Join({{{kKeyEnter, 1}, {kKeyEnter, 2}, {kKeyPgUp, 3}, {kKeyPgUp, 2}}, kToLastPage, kAccept}),
       0},
      {"PgDn on page 4 rings and stays", Join({kToLastPage, {{kKeyPgDn, 4}}, kAccept}), 1},
      {"any mix of letter case accepts", Join({kToLastPage, Typed("aCcEpT"), {{kKeyEnter, 4}}}), 0},
      {"ENTER on an empty answer rings", Join({kToLastPage, {{kKeyEnter, 4}}, kAccept}), 1},
      {"a part of the word rings and is kept for correcting",
       Join({kToLastPage, Typed("ACCEP"), {{kKeyEnter, 4}}, Typed("T"), {{kKeyEnter, 4}}}), 1},
      {"a seventh letter replaces the sixth: refused, then corrected",
       Join({kToLastPage,
             Typed("ACCEPTS"),
             {{kKeyEnter, 4}, {termcodec::kKeyBackspace, 4}},
             Typed("T"),
             {{kKeyEnter, 4}}}),
       1},
      {"Esc on page 4 does nothing", Join({kToLastPage, {{kKeyEsc, 4}}, kAccept}), 0},
      {"Esc on pages 1 to 3 is ignored", Join({{{kKeyEsc, 1}}, kToLastPage, kAccept}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDevice device;
    flowtest::LoadDescription();
    for (const Step& step : c.steps) device.PushKey(step.key);
    EXPECT_EQ(quenby::AgreementScreen(), 1);
    // An empty queue shows that the screen did not return before the final ENTER, for example on a
    // partial answer.
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(device.Bells(), c.bells);
    // The device keeps one picture per key read, so read i pairs with step i. The assertion is
    // fatal because a shorter list would make the loop below index past its end.
    ASSERT_EQ(device.key_reads.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(PageShown(device.key_reads[i]), c.steps[i].page) << "read " << i;
    }
  }
}

TEST(FlowAgreement, WrongAnswerStaysAndPgUpEmptiesIt) {
  RecordingDevice device;
  flowtest::LoadDescription();
  for (const Step& s : kToLastPage) device.PushKey(s.key);
  device.Type("ACCEP");
  device.PushKeys({termcodec::kKeyEnter, termcodec::kKeyPgUp, termcodec::kKeyPgDn});
  device.Type("ACCEPT");
  device.PushKey(termcodec::kKeyEnter);
  quenby::AgreementScreen();
  // Reads: 3 paging keys, 5 letters, ENTER, then the field after the bell.
  EXPECT_EQ(Field(device.key_reads[8]), "[ACCEP ]");
  EXPECT_EQ(Field(device.key_reads[9]), "[ACCEP ]");
  // Read 9 took the PgUp and read 10 takes the PgDn. Read 11 waits for the first letter of the
  // second ACCEPT, so its field shows what paging away left behind, before new typing.
  EXPECT_EQ(PageShown(device.key_reads[10]), 3);
  EXPECT_EQ(PageShown(device.key_reads[11]), 4);
  EXPECT_EQ(Field(device.key_reads[11]), "[      ]");
}

TEST(FlowAgreement, KeysPressedAheadAreDroppedAfterEachBell) {
  RecordingDevice device;
  flowtest::LoadDescription();
  // Were the PgDn pressed ahead read, page 2 would follow the bell on page 1.
  device.type_ahead_on_bell = termcodec::kKeyPgDn;
  device.PushKey(termcodec::kKeyPgUp);
  for (const Step& s : kToLastPage) device.PushKey(s.key);
  device.PushKey(termcodec::kKeyPgDn);  // a bell on page 4
  for (const Step& s : kAccept) device.PushKey(s.key);
  quenby::AgreementScreen();
  // PgDn rings on page 4, so a key pressed ahead that got through there would push the count past
  // 2. Reads 1 and 5 are the ones directly after the two bells.
  EXPECT_EQ(device.Bells(), 2);
  EXPECT_EQ(device.TypeAheadLeft(), 0u);
  EXPECT_EQ(PageShown(device.key_reads[1]), 1);
  EXPECT_EQ(PageShown(device.key_reads[5]), 4);
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST(FlowAgreement, LayoutOfTheFirstAndLastPages) {
  RecordingDevice device;
  flowtest::LoadDescription();
  // The percent sign has to reach the screen unchanged; a title used as a printf format would have
  // it taken as the start of a conversion.
  records::SetFieldText(datafile::Description.ProductTitle, "50% Off");
  for (const Step& s : kToLastPage) device.PushKey(s.key);
  for (const Step& s : kAccept) device.PushKey(s.key);
  quenby::AgreementScreen();

  const ScreenShot& first = device.key_reads[0];
  const std::string title = "50% Off - LICENSE AGREEMENT";
  EXPECT_EQ(first.Row(2, 26, 52), title);
  EXPECT_TRUE(first.Row(5).find("Please read the license agreement shown below.") !=
              std::string::npos);
  EXPECT_TRUE(first.Row(6).find("You MUST view and ACCEPT the entire agreement.") !=
              std::string::npos);
  EXPECT_EQ(first.Char(4, 40), kSingleHorizontal);  // single frame, rows 4 to 7
  EXPECT_EQ(first.Char(7, 40), kSingleHorizontal);
  // The page window: double frame, rows 9 to 22, columns 5 to 75, blue on light grey.
  EXPECT_EQ(first.Char(9, 5), kDoubleTopLeft);
  EXPECT_EQ(first.Char(22, 75), kDoubleBottomRight);
  EXPECT_EQ(first.Attr(15, 40), Colors(kBlue, kLightGrey));
  // No answer field before the last page.
  EXPECT_EQ(first.Row(19, 36, 43).find('['), std::string::npos);
  EXPECT_EQ(first.Row(24, 5, 19), "ENTER: Continue");
  EXPECT_EQ(first.Row(24, 26, 52), "PgUp/PgDn: Read the license");
  EXPECT_EQ(first.Row(24, 69, 76), "F3: Exit");

  // Three paging keys make read 3 the first one on page 4, before any letter is typed, so the
  // answer field is still empty.
  const ScreenShot& last = device.key_reads[3];
  EXPECT_EQ(last.Char(14, 40),
            kSingleHorizontal);  // the acceptance window, single frame, rows 14 to 20
  EXPECT_EQ(last.Char(20, 40), kSingleHorizontal);
  EXPECT_TRUE(last.Row(16).find("type 'ACCEPT' below and press ENTER.") != std::string::npos);
  EXPECT_EQ(Field(last), "[      ]");
  EXPECT_EQ(last.Attr(19, 36), Colors(kRed, kLightGrey));
  EXPECT_EQ(last.Attr(19, 43), Colors(kRed, kLightGrey));
  // Column 44 lies just past the closing bracket, so the red of the field must end at column 43.
  EXPECT_EQ(last.Attr(19, 44), Colors(kBlue, kLightGrey));
}

TEST(FlowAgreement, ExitQuestionNoKeepsThePage) {
  RecordingDevice device;
  flowtest::LoadDescription();
  // The question takes both the n and the ENTER after it, as read 4 is back on page 2. The last
  // two ENTER keys then page from 2 to 4, where the word is typed.
  device.PushKeys({termcodec::kKeyEnter, termcodec::kKeyF3, Key('n'), termcodec::kKeyEnter,
                   termcodec::kKeyEnter, termcodec::kKeyEnter});
  for (const Step& s : kAccept) device.PushKey(s.key);
  EXPECT_EQ(quenby::AgreementScreen(), 1);
  EXPECT_TRUE(device.key_reads[2].Shows("Do you want to exit now?"));
  EXPECT_EQ(PageShown(device.key_reads[4]), 2);
  EXPECT_EQ(PageShown(device.key_reads[5]), 3);
}

TEST(FlowAgreementDeathTest, ExitQuestionYesEndsWithStatusZero) {
  // The statement runs in a child process, so the exit does not end the test program. ENTER alone
  // answers the question with yes, unlike the test above, which types n first. If AgreementScreen
  // returned instead of exiting, the test would fail.
  EXPECT_EXIT(
      {
        RecordingDevice device;
        flowtest::LoadDescription();
        device.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter, termcodec::kKeyEnter,
                         termcodec::kKeyF3, termcodec::kKeyEnter});
        quenby::AgreementScreen();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
