// The preview as a browser shows it: headless Chromium renders the index page and each
// picture, and every cell's colours, the title bar, a frame corner's glyph and the
// acceptance field are checked in its screenshots against the cells the memory console
// held. Skipped, with the reason, only where Chromium is missing or cannot start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/screen_picture.h"
#include "tests/support/bin_dir.h"
#include "tests/support/png_image.h"
#include "tests/support/run_program.h"
#include "tests/support/screen_names.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/preview_data.h"
#include "tools/pack/preview_screens.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport::cells;
using testsupport::PngImage;
using testsupport::ProgramRun;
using testsupport::Rgb;
using testsupport::RunOptions;
using testsupport::Sink;
using testsupport::TempDir;

const std::string kDemo = std::string(DERVANTO_SOURCE_DIR) + "/examples/demo/demo.toml";

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::error_code ec;
      if (!dir.empty() && fs::is_regular_file(fs::path(dir) / name, ec))
        return (fs::path(dir) / name).string();
    }
  }
  return "";
}

// A screenshot of `url` in a window of the size given; the run's output on failure.
ProgramRun Screenshot(const std::string& chromium, const std::string& url, int width, int height,
                      const fs::path& png, const TempDir& scratch) {
  return testsupport::RunProgram(
      {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
       "--force-device-scale-factor=1", "--force-color-profile=srgb",
       "--window-size=" + std::to_string(width) + "," + std::to_string(height),
       "--user-data-dir=" + (scratch / "profile"), "--screenshot=" + png.string(), url},
      RunOptions{.output = Sink::kCapture, .errors = Sink::kWithOutput});
}

std::uint8_t CharOf(const preview::Screen& s, int row, int column) {
  return s.cells[((row - 1) * termcodec::kScreenColumns + (column - 1)) * 2];
}
std::uint8_t AttrOf(const preview::Screen& s, int row, int column) {
  return s.cells[((row - 1) * termcodec::kScreenColumns + (column - 1)) * 2 + 1];
}
Rgb TextRgb(std::uint8_t attr) { return Rgb::Of(preview::kPalette[preview::TextColor(attr)]); }
Rgb BackRgb(std::uint8_t attr) {
  return Rgb::Of(preview::kPalette[preview::BackgroundColor(attr)]);
}

// Anti-aliased glyphs reach their colour in the strokes' cores only.
constexpr int kInk = 80;
constexpr int kExact = 6;

// The cell at (row, column) of the picture whose top is at `top` in the image.
struct Cell {
  const PngImage& image;
  int x0, y0;
  Cell(const PngImage& i, int top, int row, int column)
      : image(i),
        x0((column - 1) * preview::kCellWidth),
        y0(top + (row - 1) * preview::kCellHeight) {}
  Rgb At(int dx, int dy) const { return image.At(x0 + dx, y0 + dy); }
  // Whether a pixel of the area (cell-relative, inclusive) is of the colour.
  bool Has(const Rgb& color, int x1, int y1, int x2, int y2) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (At(x, y).DistanceTo(color) <= kInk) return true;
    return false;
  }
};

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00; }
bool IsAsciiAlnum(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// Every cell of the screen: a blank shows its background at its centre; a letter or a
// digit shows its background in its top corner and its text colour in its strokes.
void CheckEveryCell(const PngImage& image, int top, const pack::PreviewScreen& screen) {
  SCOPED_TRACE(screen.slug);
  int wrong = 0;
  for (int row = 1; row <= termcodec::kScreenRows; ++row) {
    for (int column = 1; column <= termcodec::kScreenColumns && wrong < 5; ++column) {
      const Cell cell(image, top, row, column);
      const std::uint8_t ch = CharOf(screen.screen, row, column);
      const std::uint8_t attr = AttrOf(screen.screen, row, column);
      bool ok = true;
      if (IsBlank(ch)) {
        ok = cell.At(5, 10).DistanceTo(BackRgb(attr)) <= kExact;
      } else if (IsAsciiAlnum(ch) && !preview::Blinks(attr)) {
        ok = cell.At(1, 1).DistanceTo(BackRgb(attr)) <= kExact &&
             cell.Has(TextRgb(attr), 0, 0, preview::kCellWidth - 1, preview::kCellHeight - 1);
      }
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "row " << row << " column " << column << " ('" << static_cast<char>(ch)
                      << "', attribute " << int{attr} << ")";
      }
    }
  }
}

// The places named for their own sake, as the cells hold them and as the picture shows
// them.
void CheckNamedPlaces(const PngImage& image, int top, const pack::PreviewScreen& screen) {
  SCOPED_TRACE(screen.slug);
  const preview::Screen& s = screen.screen;
  if (screen.slug == "notice") {
    // The title bar: the program's name in green on black, row 2 from column 4.
    ASSERT_EQ(CharOf(s, 2, 4), 'D');
    ASSERT_EQ(AttrOf(s, 2, 4), Colors(kGreen, kBlack));
    const Cell d(image, top, 2, 4);
    EXPECT_TRUE(d.Has(Rgb::Of(preview::kPalette[kGreen]), 0, 0, 9, 19));
    EXPECT_LE(d.At(1, 1).DistanceTo(Rgb::Of(0x000000)), kExact);
    // The frame's top left corner, a double one: its lines leave the cell to the right and
    // downwards only, and nothing is drawn above them or left of them.
    ASSERT_EQ(CharOf(s, 1, 2), kDoubleTopLeft);
    const Cell corner(image, top, 1, 2);
    const Rgb ink = TextRgb(AttrOf(s, 1, 2));
    EXPECT_TRUE(corner.Has(ink, 9, 6, 9, 13)) << "no line to the right";
    EXPECT_TRUE(corner.Has(ink, 2, 19, 8, 19)) << "no line downwards";
    EXPECT_FALSE(corner.Has(ink, 0, 0, 9, 5)) << "a line upwards";
    EXPECT_FALSE(corner.Has(ink, 0, 0, 1, 19)) << "a line to the left";
  }
  if (screen.slug.find("-acceptance") != std::string::npos) {
    // The acceptance field "[ACCEPT]", red on light grey, row 19 from column 36.
    const std::string field = "[ACCEPT]";
    for (int i = 0; i < static_cast<int>(field.size()); ++i) {
      ASSERT_EQ(CharOf(s, 19, 36 + i), static_cast<std::uint8_t>(field[i]));
      ASSERT_EQ(AttrOf(s, 19, 36 + i), Colors(kRed, kLightGrey));
      const Cell cell(image, top, 19, 36 + i);
      EXPECT_LE(cell.At(1, 1).DistanceTo(Rgb::Of(preview::kPalette[kLightGrey])), kExact);
      EXPECT_TRUE(cell.Has(Rgb::Of(preview::kPalette[kRed]), 0, 0, 9, 19));
    }
  }
}

TEST(PreviewInBrowser, ChromiumShowsTheCellsTheConsoleHeld) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium in PATH";
  const ProgramRun version =
      testsupport::RunProgram({chromium, "--headless", "--no-sandbox", "--version"});
  if (version.status != 0) GTEST_SKIP() << "chromium cannot start: " << version.out;

  // The cells, drawn here on the memory console as the command draws them.
  records::ParsedDataFile data;
  std::vector<pack::PreviewScreen> screens;
  std::string error;
  ASSERT_TRUE(pack::LoadPreviewData(kDemo, data, error)) << error;
  ASSERT_TRUE(pack::DrawPreviewScreens(data, screens, error)) << error;

  TempDir dir("preview-browser");
  const fs::path out = dir / "out";
  const ProgramRun run = testsupport::RunProgram(
      {testsupport::BinDir() + "/quenby-pack", "preview", "--png", kDemo, "-o", out.string()},
      RunOptions{.output = Sink::kCapture, .errors = Sink::kCapture});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote " + std::to_string(screens.size()) + " PNG pictures"),
            std::string::npos)
      << run.err;

  // The index page, every picture at its place on it.
  const fs::path page = dir / "index.png";
  const ProgramRun shot =
      Screenshot(chromium, "file://" + (out / "index.html").string(), preview::kPictureWidth,
                 preview::PageHeight(screens.size()), page, dir);
  ASSERT_EQ(shot.status, 0) << shot.out;
  PngImage image;
  ASSERT_TRUE(testsupport::ReadPng(page.string(), image, error)) << error;
  ASSERT_EQ(image.width, preview::kPictureWidth);
  ASSERT_EQ(image.height, preview::PageHeight(screens.size()));
  for (std::size_t i = 0; i < screens.size(); ++i) {
    CheckEveryCell(image, preview::PictureTop(i), screens[i]);
    CheckNamedPlaces(image, preview::PictureTop(i), screens[i]);
  }

  // Each PNG the command wrote shows its screen alone.
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
    const fs::path png = out / (number + "-" + screens[i].slug + ".png");
    PngImage picture;
    ASSERT_TRUE(testsupport::ReadPng(png.string(), picture, error)) << error;
    ASSERT_EQ(picture.width, preview::kPictureWidth);
    ASSERT_EQ(picture.height, preview::kPictureHeight);
    CheckEveryCell(picture, 0, screens[i]);
    CheckNamedPlaces(picture, 0, screens[i]);
  }
}

}  // namespace
