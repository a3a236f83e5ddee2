// quenby-pack preview: the screens of the demo in their order, the same bytes from its
// description, its built program and a second run; a shipper's licence in its pages; the
// screens a set does not lead to left out; problems told with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "screens/vendor_texts.h"
#include "tests/support/bin_dir.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::Sink;
using testsupport::TempDir;

// The build has to define DERVANTO_SOURCE_DIR as the root of the source tree. File names, screen
// count and words expected in the first test come from this description, so a change to the demo
// has to be matched there.
const std::string kDemo = std::string(DERVANTO_SOURCE_DIR) + "/examples/demo/demo.toml";

// The list is taken by value so that the command's own path can be put in front; callers pass only
// what follows it. Output and errors are captured apart, which lets the tests check `run.err`
// alone.
ProgramRun RunPack(std::vector<std::string> args) {
  args.insert(args.begin(), testsupport::BinDir() + "/quenby-pack");
  return testsupport::RunProgram(args,
                                 RunOptions{.output = Sink::kCapture, .errors = Sink::kCapture});
}

// The names in the directory, sorted; hidden ones (temporary files) included.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception, the same result as for an empty directory.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order. Sorted, the two-digit prefixes put the pictures in
  // screen order, and "index.html" comes last because digits sort before letters.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be read counts as empty, so a search for words in it fails as an ordinary
// expectation.
std::string Read(const fs::path& file) { return ReadFile(file.string()).value_or(""); }

// The temporary drive of the walk goes to TMPDIR: it must be gone after every run.
class PreviewTest : public testing::Test {
 protected:
  TempDir dir_{"preview"};
  // Declared before `tmpdir_`, which takes its path when constructed; members are destroyed in
  // reverse order, so the variable's scope ends before this directory does.
  TempDir tmp_{"preview-tmp"};
  EnvScope tmpdir_{"TMPDIR", tmp_.path()};
};

// The first run into `once` is the reference: its names and words are checked in detail, and the
// other two directories are then only compared with it.
TEST_F(PreviewTest, TheDemoScreensInOrderAndTheSameBytesEveryTime) {
  const fs::path once = dir_ / "once", twice = dir_ / "twice", built = dir_ / "built";
  ProgramRun run = RunPack({"preview", kDemo, "-o", once.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote 16 screens and " + (once / "index.html").string()),
            std::string::npos)
      << run.err;
  // Sixteen pictures and the index page, 17 names in all. The licence takes four of them: three
  // pages of text and the acceptance page.
  const std::vector<std::string> expected = {"01-notice.svg",
                                             "02-license-1.svg",
                                             "03-license-2.svg",
                                             "04-license-3.svg",
                                             "05-license-4-acceptance.svg",
                                             "06-menu.svg",
                                             "07-diskette-drive.svg",
                                             "08-disk-1.svg",
                                             "09-disk-2.svg",
                                             "10-disk-3.svg",
                                             "11-diskette-readme.svg",
                                             "12-hard-disk-path.svg",
                                             "13-install-question.svg",
                                             "14-hard-disk-readme.svg",
                                             "15-exit-question.svg",
                                             "16-closing.svg",
                                             "index.html"};
  ASSERT_EQ(Names(once), expected);
  EXPECT_TRUE(Names(tmp_.path()).empty());

  // Each picture shows its screen's own words.
  const struct {
    const char* file;
    // The text as it stands in the SVG source, so quotes are written as &quot;. The brackets in
    // ">[ACCEPT]<" belong to the tags around it: the field has to be the whole text between two
    // tags, not part of a longer run.
    std::string shown;
  } screens[] = {
      {"01-notice.svg", "the distribution program &quot;DERVDEMO.EXE&quot;"},
      {"02-license-1.svg", "LICENSE AGREEMENT"},
      {"05-license-4-acceptance.svg", ">[ACCEPT]<"},
      {"06-menu.svg", "Create master diskettes"},
      {"09-disk-2.svg", "The label on disk #2 should be the following:"},
      {"10-disk-3.svg", "to create the disk #3/3..."},
      {"12-hard-disk-path.svg", "C:\\DEMO"},
      {"13-install-question.svg", "Do you want to install Dervanto Demo Set now?"},
      {"14-hard-disk-readme.svg", "Please read the file &quot;README.TXT&quot; located in PROGRAM"},
      {"16-closing.svg", screens::ClosingLine({})},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.file);
    EXPECT_NE(Read(once / screen.file).find(screen.shown), std::string::npos);
  }
  // The page shows every picture, in order.
  const std::string index = Read(once / "index.html");
  std::size_t last = 0;
  // The bound `i + 1` leaves out the last name, the index page itself. Each image has to start
  // further on in the page than the one before, which proves the order as well as the presence.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    const std::size_t at = index.find("<img src=\"" + expected[i] + "\"");
    ASSERT_NE(at, std::string::npos) << expected[i];
    EXPECT_GT(at, last) << expected[i];
    last = at;
  }

  // A second run and the built program give the same bytes.
  run = RunPack({"preview", "-q", kDemo, "-o", twice.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // With -q a successful run is silent; the first run wrote its "wrote 16 screens" line to this
  // same stream.
  EXPECT_EQ(run.err, "");
  const std::string program = dir_ / "DERVDEMO.EXE";
  // Without the word "preview" the command builds the program, which is then the input of the
  // third run.
  ASSERT_EQ(RunPack({"-q", kDemo, "-o", program}).status, 0);
  run = RunPack({"preview", program, "-o", built.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const fs::path& other : {twice, built}) {
    // Equal name lists come first, so that the loop below covers every file of both directories
    // and none is extra or absent.
    ASSERT_EQ(Names(other), expected);
    for (const std::string& name : expected) {
      SCOPED_TRACE(other.string() + "/" + name);
      // Comparing inside EXPECT_TRUE keeps whole pictures out of a failure's message; the trace
      // names the file.
      EXPECT_TRUE(Read(once / name) == Read(other / name));
    }
  }
  EXPECT_TRUE(Names(tmp_.path()).empty());
}

TEST_F(PreviewTest, AShippersLicenceInItsPagesAndOnlyTheScreensTheSetLeadsTo) {
  dir_.WriteFile("files/README.TXT", "hello\n");
  // The form feed ends a licence page. This text has one, so it gives two pages, and the
  // acceptance page makes three licence screens, 02 to 04.
  dir_.WriteFile("LICENSE.TXT", "ACME WIDGETS LICENCE\nFirst page words.\n\fSecond page words.\n");
  // The licence and the disk's directory are given by relative names, and both were written beside
  // this description.
  const std::string description = dir_.WriteFile(
      "acme.toml",
      "ExeName = \"acme\"\nProductTitle = \"Acme Widgets\"\nLangCode = \"US\"\n"
      "Notice = \"Acme notice heading\\nCopy it whole.\"\nLicenseFile = \"LICENSE.TXT\"\n"
      "ClosingLine = \"Thanks from Acme.\"\n"
      "[[Disk]]\nFileName = \"ACME1.EXE\"\nLabel = \"ACME1\"\nFiles = \"files\"\n");
  const fs::path out = dir_ / "out";
  const ProgramRun run = RunPack({"preview", description, "-o", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // No hard disk copy, no readme: the screens after those are not there.
  const std::vector<std::string> expected = {"01-notice.svg",    "02-license-1.svg",
                                             "03-license-2.svg", "04-license-3-acceptance.svg",
                                             "05-menu.svg",      "06-diskette-drive.svg",
                                             "07-disk-1.svg",    "08-exit-question.svg",
                                             "09-closing.svg",   "index.html"};
  ASSERT_EQ(Names(out), expected);
  EXPECT_NE(Read(out / "01-notice.svg").find("Acme notice heading"), std::string::npos);
  EXPECT_NE(Read(out / "02-license-1.svg").find("First page words."), std::string::npos);
  // An unreadable picture would pass this check too, being empty; the line above has already shown
  // that the file holds its page.
  EXPECT_EQ(Read(out / "02-license-1.svg").find("Second page words."), std::string::npos);
  EXPECT_NE(Read(out / "03-license-2.svg").find("Second page words."), std::string::npos);
  EXPECT_NE(Read(out / "04-license-3-acceptance.svg").find(">[ACCEPT]<"), std::string::npos);
  EXPECT_NE(Read(out / "09-closing.svg").find("Thanks from Acme."), std::string::npos);
  // The two numbers count different things: 3 is the screen's place in the whole set, as in
  // "03-license-2.svg", while "2 of 3" counts licence pages with the acceptance page included.
  EXPECT_NE(Read(out / "index.html").find("<h2>3. License agreement, page 2 of 3</h2>"),
            std::string::npos);
}

TEST_F(PreviewTest, ProblemsAreToldAndNothingIsLeftBehind) {
  const std::string bad_description = dir_.WriteFile("bad.toml", "LangCode = \"US\"\n");
  // A file that ends in the trailer's signature but carries no data file behind it.
  const std::string bad_program =
      dir_.WriteFile("BAD.EXE", std::string(64, 'x') + std::string("EX01\x10\0\0\0", 8));
  // Each case spoils either the input or the output and leaves the other usable, so the message
  // can be traced to one cause. `shown` is only a part of the message.
  const struct {
    const char* name;
    std::string input;
    std::string output;
    std::string shown;
  } cases[] = {
      {"no such file", dir_ / "nope.toml", dir_ / "out1", "nope.toml: cannot be read"},
      {"a description with a problem", bad_description, dir_ / "out2",
       "bad.toml:1: ExeName: missing"},
      {"a damaged program", bad_program, dir_ / "out3",
       "BAD.EXE: ends like a distribution program but its data file cannot be read"},
      {"a directory for FILE", dir_.path(), dir_ / "out4", "is a directory, not a description"},
      {"no parent for DIR", kDemo, dir_ / "no/such/out", "(its parent must exist)"},
      {"DIR is a file", kDemo, bad_description, "bad.toml: exists and is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunPack({"preview", c.input, "-o", c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the command's name.
    EXPECT_EQ(run.err.rfind("quenby-pack: ", 0), 0u) << run.err;
    // In the last case the output is the existing file bad.toml, which is there before the run;
    // the other outputs must not have been created.
    if (c.output != bad_description) {
      EXPECT_FALSE(fs::exists(c.output));
    }
    EXPECT_TRUE(Names(tmp_.path()).empty());
  }
}

// A program made elsewhere may name places outside the preview's temporary drive for the
// installation program: the question is left out and nothing is made there.
TEST_F(PreviewTest, NamesThatLeadOutOfTheTemporaryDriveMakeNothing) {
  // Three ways out: a subdirectory that climbs, a file name that climbs, and a path from the root.
  const struct {
    const char* install;
    const char* sub_dir;
  } cases[] = {{"SETUP.EXE", "..\\..\\.."}, {"..\\..\\SETUP.EXE", "PROG"}, {"/SETUP.EXE", ""}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.install + std::string(" in ") + c.sub_dir);
    const TempDir around("preview-around");
    // The temporary directory lies two levels down, so a name that climbs out of it lands in `a`
    // or `around`, where the checks below list everything.
    const std::string tmp = around.MakeDir("a/b");
    // Takes the place of the fixture's TMPDIR for this round. It is declared after `around`, so it
    // ends before that directory is removed.
    EnvScope tmpdir("TMPDIR", tmp);
    testsupport::DataFileRecipe recipe = testsupport::OneDiskRecipe();
    recipe.InstallFile = c.install;
    recipe.disks[0].DstSubDir = c.sub_dir;
    // The counter goes up here and is used again for the output directory, so CRAFTED1.EXE goes
    // with out1 and no case sees another's files.
    const std::string program = dir_ / ("CRAFTED" + std::to_string(++n) + ".EXE");
    std::string error;
    ASSERT_TRUE(testsupport::WriteProgramFile(program, recipe, error)) << error;
    const fs::path out = dir_ / ("out" + std::to_string(n));
    const ProgramRun run = RunPack({"preview", program, "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = Names(out);
    // The path screen proves that the walk got as far as the hard disk part; the absence of an
    // install question below then means that the question alone was dropped.
    EXPECT_TRUE(std::count(names.begin(), names.end(), "09-hard-disk-path.svg")) << names.size();
    for (const std::string& name : names) EXPECT_EQ(name.find("install"), std::string::npos);
    EXPECT_EQ(Names(around.path()), std::vector<std::string>{"a"});
    EXPECT_EQ(Names(around / "a"), std::vector<std::string>{"b"});
    EXPECT_TRUE(Names(tmp).empty());
    // The third case's name would land at the real root, outside `around`, so it needs a check of
    // its own. The machine must not have such a file beforehand.
    EXPECT_FALSE(fs::exists("/SETUP.EXE"));
  }
}

TEST_F(PreviewTest, PngWithoutARendererSaysSoAndKeepsThePictures) {
  TempDir empty("preview-path");
  // PATH holds one empty directory, so no renderer can be found. The command itself still starts,
  // because RunPack names it by a path with a slash, which is not looked up in PATH.
  EnvScope path("PATH", empty.path());
  const fs::path out = dir_ / "out";
  const ProgramRun run = RunPack({"preview", "--png", kDemo, "-o", out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--png: no renderer: neither rsvg-convert nor chromium is in PATH"),
            std::string::npos)
      << run.err;
  const std::vector<std::string> names = Names(out);
  // The 16 SVG pictures and the index page, as without --png: the run fails with status 1 but its
  // SVG output stays, and the count below shows that no PNG was begun.
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".png") != std::string::npos; }),
            0);
}

}  // namespace
