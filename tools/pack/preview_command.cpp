/*
 * Turns a distribution or a description into numbered SVG pictures with an index page and, on
 * request, PNG copies of them. Preview has the data loaded and the screens drawn before it makes
 * the output directory, then writes the pictures and last the index. The list of page entries
 * built on the way carries the file names on to the index and to the PNG pass. Helpers report a
 * failure as text in one shared string, which Preview prints before it returns 1.
 */
#include "tools/pack/preview_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/io_status.h"
#include "platform/tool_process.h"
#include "preview/screen_picture.h"
#include "records/records.h"
#include "termcodec/cp437.h"
#include "termcodec/shown_text.h"
#include "tools/pack/preview_data.h"
#include "tools/pack/preview_screens.h"
#include "unattended/temp_path.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// Writes `text` as DIR/name: under a temporary name first, so that a file of that name is
// always a complete one.
bool WriteInPlace(const fs::path& dir, const std::string& name, std::string_view text,
                  std::string& error) {
  // The temporary file is made in the target's own directory, so the rename below stays within one
  // file system. Keep is reached only once the rename has succeeded; each earlier return leaves
  // `temp` without it.
  unattended::TempPath temp;
  platform::FilePtr out = temp.CreateFile(dir, name, error);
  if (!out) return false;
  const fs::path target = dir / name;
  // Buffered output can fail as late as the flush or the close, on a full disk for instance, so
  // all three results count. release() gives the stream up to fclose, which keeps the FilePtr from
  // closing it a second time.
  if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) ||
      std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0) {
    error = target.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  std::error_code ec;
  // The mode is set while the file still has its temporary name, so it is readable by everyone
  // from the moment it appears as `target`. A failure here skips the rename, and a file already at
  // `target` stays as it was.
  fs::permissions(temp.path(), fs::perms(0644), ec);
  if (!ec) fs::rename(temp.path(), target, ec);
  if (ec) {
    error = target.string() + ": " + ec.message();
    return false;
  }
  temp.Keep();
  return true;
}

// A code page 437 text of the data file as UTF-8, for the page's heading.
std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (const char ch : cp437) {
    // Where char is signed, byte 0x82 would be -126 and pass the ASCII test below; as an unsigned
    // value it is 130 and goes through the glyph table.
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x80)
      out += ch;
    else
      out += termcodec::Cp437Glyph(byte);
  }
  return out;
}

// An existing directory is accepted as it is, and files of the same names in it are replaced
// later. Only the last component of the path is made, hence the hint about the parent.
bool MakeOutputDirectory(const std::string& output, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(output, ec)) return true;
  // The link itself is examined, not what it points to, so a dangling symbolic link is also
  // reported as existing.
  if (fs::exists(fs::symlink_status(output, ec))) {
    error = output + ": exists and is not a directory";
    return false;
  }
  if (!fs::create_directory(output, ec)) {
    error = output + ": cannot be made: " + ec.message() + " (its parent must exist)";
    return false;
  }
  return true;
}

// The program of that name in PATH, or "".
std::string FindInPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon `colon` is npos, and substr then takes the whole remainder as the last
    // entry.
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty entry, which a shell would read as the current directory, is passed over.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / program;
    std::error_code ec;
    // status follows links, so a program installed as a symbolic link is judged by its target. One
    // execute bit of the three is enough; whether this user may run the file shows when it is
    // started.
    const fs::perms perms = fs::status(candidate, ec).permissions();
    if (!ec && fs::is_regular_file(candidate, ec) &&
        (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
            fs::perms::none)
      return candidate.string();
  }
  return "";
}

// The SVG renderers, the first found in PATH serving: rsvg-convert draws a picture at its
// own size; a headless Chromium takes a screenshot of a window of that size. Chromium runs
// without its sandbox, which it cannot set up as root or in most containers: it only
// opens the pictures written here, which hold no scripts.
struct Renderer {
  std::string program;
  bool chromium = false;
};

// An empty `program` means that none was found, and Preview tests for that before rendering.
Renderer FindRenderer() {
  if (std::string found = FindInPath("rsvg-convert"); !found.empty()) return {found, false};
  for (const char* name : {"chromium", "chromium-browser"})
    if (std::string found = FindInPath(name); !found.empty()) return {found, true};
  return {};
}

// The renderer writes into `scratch` and the result is renamed to `png`, so a run that fails
// halfway leaves no partial picture under the final name.
bool RenderPng(const Renderer& renderer, const fs::path& svg, const fs::path& png,
               const fs::path& scratch, std::string& error) {
  std::vector<std::string> args;
  const fs::path temp = scratch / png.filename();
  if (renderer.chromium) {
    args = {renderer.program,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--hide-scrollbars",
            "--force-device-scale-factor=1",
            "--force-color-profile=srgb",
            "--window-size=" + std::to_string(preview::kPictureWidth) + "," +
                std::to_string(preview::kPictureHeight),
            "--user-data-dir=" + (scratch / "profile").string(),
            "--screenshot=" + temp.string(),
            "file://" + svg.string()};
  } else {
    args = {renderer.program, "--format=png", "--output=" + temp.string(), svg.string()};
  }
  const platform::ToolChildRun run = platform::RunToolChild(args, {});
  std::error_code ec;
  // Exit status 0 is not enough: the picture must also be there. A negative status is worded as a
  // failed start, another one as the renderer's own failure.
  if (run.status != 0 || !fs::is_regular_file(temp, ec)) {
    error = png.string() + ": " + fs::path(renderer.program).filename().string() +
            (run.status < 0 ? " did not start: " + run.start.message
                            : " failed (status " + std::to_string(run.status) + ")");
    return false;
  }
  fs::rename(temp, png, ec);
  if (ec) {
    error = png.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Pads to two digits so that names sort in run order up to 99: 1 gives "01", 12 stays "12", 100
// stays "100".
std::string TwoDigits(std::size_t number) {
  const std::string digits = std::to_string(number);
  return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace

int Preview(const PreviewOptions& options, unattended::TextOutput& err) {
  std::string error;
  records::ParsedDataFile data;
  std::vector<PreviewScreen> screens;
  // The short-circuit order matters: input that cannot be loaded or drawn leaves no output
  // directory behind.
  if (!LoadPreviewData(options.input, data, error) || !DrawPreviewScreens(data, screens, error) ||
      !MakeOutputDirectory(options.output, error)) {
    err << "quenby-pack: " << termcodec::ShownText(error) << '\n';
    return 1;
  }
  // Absolute, for the renderer's address of each picture.
  std::error_code ec;
  const fs::path dir = fs::absolute(options.output, ec);
  if (ec) {
    err << "quenby-pack: " << termcodec::ShownText(options.output) << ": " << ec.message() << '\n';
    return 1;
  }
  std::vector<preview::PageEntry> entries;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    // Numbered from 1, so the first screen, with the slug "notice", becomes 01-notice.svg.
    const std::string name = TwoDigits(i + 1) + "-" + screens[i].slug;
    entries.push_back({name + ".svg", screens[i].caption});
    if (!WriteInPlace(dir, entries.back().file,
                      preview::ScreenSvg(screens[i].screen, screens[i].caption), error)) {
      err << "quenby-pack: " << termcodec::ShownText(error) << '\n';
      return 1;
    }
  }
  std::string_view product = records::FieldText(data.header.ProductTitle);
  if (product.empty()) product = records::FieldText(data.header.ExeName);
  std::string title = Utf8Of(product);
  if (const std::string_view version = records::FieldText(data.header.Version); !version.empty())
    title += " " + Utf8Of(version);
  title += ": the screens";
  // Written after the pictures, so a new index refers to files that are already complete.
  if (!WriteInPlace(dir, "index.html", preview::IndexPage(title, entries), error)) {
    err << "quenby-pack: " << termcodec::ShownText(error) << '\n';
    return 1;
  }
  if (!options.quiet)
    err << "quenby-pack: wrote " << entries.size() << " screens and "
        << (dir / "index.html").string() << '\n';
  // From here on a failure returns 1 but leaves the SVG pictures and the index in place, along
  // with the PNGs finished before it.
  if (!options.png) return 0;

  const Renderer renderer = FindRenderer();
  if (renderer.program.empty()) {
    err << "quenby-pack: --png: no renderer: neither rsvg-convert nor chromium is in PATH; "
           "the SVG pictures are written, no PNG\n";
    return 1;
  }
  // Made inside `dir` so that RenderPng can rename its results across without changing file
  // system.
  unattended::TempPath scratch;
  if (!scratch.MakeDirectory(dir, "png", error)) {
    err << "quenby-pack: " << termcodec::ShownText(error) << '\n';
    return 1;
  }
  for (const preview::PageEntry& entry : entries) {
    const fs::path svg = dir / entry.file;
    // replace_extension changes the path it is called on, so it works on a copy and `svg` still
    // names the source.
    if (!RenderPng(renderer, svg, fs::path(svg).replace_extension(".png"), scratch.path(), error)) {
      err << "quenby-pack: " << termcodec::ShownText(error) << '\n';
      return 1;
    }
  }
  if (!options.quiet)
    err << "quenby-pack: wrote " << entries.size() << " PNG pictures with "
        << fs::path(renderer.program).filename().string() << '\n';
  return 0;
}

}  // namespace pack
