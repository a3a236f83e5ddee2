#include "tools/pack/preview_screens.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "flow/closing_messages.h"
#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "harddisk/hard_disk_copy.h"
#include "platform/environment.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "screens/fields.h"
#include "screens/screens.h"
#include "screens/texts.h"
#include "screens/vendor_texts.h"
#include "termcodec/keys.h"
#include "unattended/temp_path.h"

namespace pack {

namespace {

namespace fs = std::filesystem;

// The destination field of the hard disk copy, as long as the run flow gives it.
constexpr int kPathField = 56;

preview::Screen PictureOf(const termcodec::TextScreen& screen) {
  return {screen.Cells(), screen.CursorVisible(), screen.ScreenRow(), screen.ScreenColumn()};
}

// The memory console, keeping a picture of the screen at every key the code waits for:
// what the recipient sees while the program waits for them.
class PictureDevice : public platform::HeadlessDevice {
 public:
  int ReadKey(const termcodec::TextScreen& screen) override {
    waits.push_back(PictureOf(screen));
    return HeadlessDevice::ReadKey(screen);
  }
  std::vector<preview::Screen> waits;
};

// One variable of the drive table for the walk through the screens, put back afterwards.
class DriveSetting {
 public:
  DriveSetting(const char* name, const std::string& value, std::string& error) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (!platform::SetEnvironment(name_, value)) error = name_ + ": cannot be set";
  }
  ~DriveSetting() { (void)platform::SetEnvironment(name_, old_.value_or("")); }  // empty: unset
  DriveSetting(const DriveSetting&) = delete;
  DriveSetting& operator=(const DriveSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void LoadDataFile(const records::ParsedDataFile& data) {
  datafile::Description = data.header;
  datafile::ShipperTexts = data.texts;
  for (auto& record : datafile::DiskTable) record.reset();
  for (std::size_t i = 0; i < data.records.size() && i < records::kMaxDisks; ++i)
    datafile::DiskTable[i + 1] = std::make_unique<records::DiskRecord>(data.records[i]);
}

// The program's start: a cleared screen, the cursor hidden, its first colours.
void StartScreen() {
  console::ClearScreen();
  console::SetCursorShape(termcodec::kCursorHidden);
  console::SetColors(console::kGreen, console::kBlack);
}

// A name the temporary drive may take as one directory or file inside it: a data file
// from elsewhere could name "..", a drive or a host path.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

// Disk 1's sub-directory as a host path below the drive, when every component of it is a
// plain name.
std::optional<fs::path> SubDirBelowDrive(std::string_view sub_dir) {
  fs::path path;
  while (!sub_dir.empty()) {
    const std::size_t slash = sub_dir.find('\\');
    const std::string_view part = sub_dir.substr(0, slash);
    if (!IsPlainName(part)) return std::nullopt;
    path /= std::string(part);
    sub_dir = slash == std::string_view::npos ? std::string_view() : sub_dir.substr(slash + 1);
  }
  return path;
}

// Where the hard disk copy would have put the installation program: disk 1's
// sub-directory of the destination C:\. False when the names would lead out of the
// temporary drive; the question is then left out.
bool InstallFilePlace(const fs::path& drive_c, std::string& install, fs::path& folder) {
  install = screens::Field(datafile::Description.InstallFile);
  const std::string sub_dir =
      datafile::DiskTable[1] ? screens::Field(datafile::DiskTable[1]->DstSubDir) : std::string();
  const std::optional<fs::path> below = SubDirBelowDrive(sub_dir);
  if (!IsPlainName(install) || !below) return false;
  folder = drive_c / *below;
  return true;
}

// An empty installation program there, so that the question after the copy is asked.
bool PlaceInstallFile(const std::string& install, const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream file(folder / install);
  if (ec || !file) {
    error = (folder / install).string() + ": cannot be made for the installation question";
    return false;
  }
  return true;
}

class Walk {
 public:
  Walk(PictureDevice& device, std::vector<PreviewScreen>& out) : device_(device), out_(out) {}

  // Starts a step: the keys it answers with, its pictures from the first.
  void Keys(std::initializer_list<int> keys) {
    device_.waits.clear();
    device_.PushKeys(keys);
  }
  void Keep(std::size_t wait, std::string slug, std::string caption) {
    if (wait < device_.waits.size())
      out_.push_back({std::move(slug), std::move(caption), device_.waits[wait]});
  }

 private:
  PictureDevice& device_;
  std::vector<PreviewScreen>& out_;
};

void Agreement(PictureDevice& device, Walk& walk) {
  const int pages = screens::AgreementPageCount(datafile::ShipperTexts);
  walk.Keys({});
  for (int page = 1; page < pages; ++page) device.PushKey(termcodec::kKeyEnter);
  device.Type(screens::kAcceptWord);
  device.PushKey(termcodec::kKeyEnter);
  (void)quenby::AgreementScreen();  // 1: accepted
  const std::string of = " of " + std::to_string(pages);
  for (int page = 1; page < pages; ++page) {
    walk.Keep(static_cast<std::size_t>(page - 1), "license-" + std::to_string(page),
              "License agreement, page " + std::to_string(page) + of);
  }
  // The last page once the word is typed, before its ENTER.
  const std::size_t typed =
      static_cast<std::size_t>(pages - 1) + std::string(screens::kAcceptWord).size();
  walk.Keep(
      typed, "license-" + std::to_string(pages) + "-acceptance",
      "License agreement, page " + std::to_string(pages) + of + ", the acceptance word typed");
}

void MasterDiskettes(PictureDevice& device, Walk& walk) {
  const int disks = datafile::Description.NbDisks;
  // ENTER on drive A:, then "oMit this diskette" chosen and confirmed for each disk:
  // nothing is formatted.
  walk.Keys({termcodec::kKeyEnter});
  for (int disk = 1; disk <= disks; ++disk)
    device.PushKeys({termcodec::KeyForCharacter('m'), termcodec::kKeyEnter});
  (void)diskettes::ChooseFloppyDrive();  // 1: the set was worked through
  walk.Keep(0, "diskette-drive", "Master diskettes: the floppy drive");
  for (int disk = 1; disk <= disks; ++disk) {
    const std::string number = std::to_string(disk);
    walk.Keep(static_cast<std::size_t>(2 * disk - 1), "disk-" + number,
              "Master diskettes: disk " + number + "'s label and insert prompt");
  }
  if (screens::Field(datafile::Description.ReadmeFile).empty()) return;
  walk.Keys({termcodec::kKeyEnter});
  quenby::ShowDisketteReadme();
  walk.Keep(0, "diskette-readme", "Master diskettes: the readme message");
}

bool HardDisk(PictureDevice& device, Walk& walk, const fs::path& drive_c, std::string& error) {
  if (!records::HDDCopy(datafile::Description)) return true;
  walk.Keys({termcodec::kKeyEsc});
  char path[kPathField + 1] = {};
  (void)harddisk::HardDiskCopy(path, kPathField);  // 0: left with Esc
  walk.Keep(0, "hard-disk-path", "Hard disk copy: the destination path");

  std::string install_file;
  fs::path install_folder;
  const bool install = !screens::Field(datafile::Description.InstallFile).empty() &&
                       InstallFilePlace(drive_c, install_file, install_folder);
  const bool readme = !screens::Field(datafile::Description.ReadmeFile).empty();
  if (install && !PlaceInstallFile(install_file, install_folder, error)) return false;
  walk.Keys({});
  if (install) device.PushKeys({termcodec::KeyForCharacter('n'), termcodec::kKeyEnter});  // No
  if (readme) device.PushKey(termcodec::kKeyEnter);
  quenby::FinishHardDiskCopy("C:\\");
  std::size_t wait = 0;
  if (install) walk.Keep(wait, "install-question", "Hard disk copy: the installation question");
  if (install) wait += 2;
  if (readme) walk.Keep(wait, "hard-disk-readme", "Hard disk copy: the readme message");
  return true;
}

void Ending(Walk& walk) {
  // The exit question over the menu, where the menu's Exit and F3 ask it; No.
  walk.Keys({termcodec::kKeyEnter, termcodec::KeyForCharacter('n'), termcodec::kKeyEnter});
  (void)quenby::DestinationMenu();
  screens::AskExit();
  walk.Keep(1, "exit-question", "The exit question");
}

}  // namespace

bool DrawPreviewScreens(const records::ParsedDataFile& data, std::vector<PreviewScreen>& out,
                        std::string& error) {
  unattended::TempPath sandbox;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary directory for the preview's drives: " + ec.message();
    return false;
  }
  if (!sandbox.MakeDirectory(temp, "quenby-pack-preview", error)) return false;
  const fs::path drive_c = sandbox.path() / "c";
  const fs::path floppies = sandbox.path() / "a";
  fs::create_directory(drive_c, ec);
  if (!ec) fs::create_directory(floppies, ec);
  if (ec) {
    error = sandbox.path().string() + ": " + ec.message();
    return false;
  }
  // A: is a folder that takes a new blank diskette at every request, C: the sandbox.
  DriveSetting a("DERVANTO_DRIVE_A", floppies.string() + "/", error);
  DriveSetting c("DERVANTO_DRIVE_C", drive_c.string(), error);
  DriveSetting current("DERVANTO_CURRENT_DRIVE", "C", error);
  if (!error.empty()) return false;

  LoadDataFile(data);
  PictureDevice device;
  Walk walk(device, out);
  StartScreen();

  walk.Keys({termcodec::kKeyEnter});
  quenby::NoticeScreen();
  walk.Keep(0, "notice", "Notice");

  Agreement(device, walk);

  walk.Keys({termcodec::kKeyEnter});
  (void)quenby::DestinationMenu();  // 1: master diskettes
  walk.Keep(0, "menu", "Menu");

  MasterDiskettes(device, walk);
  if (!HardDisk(device, walk, drive_c, error)) return false;
  Ending(walk);

  // After the program: the terminal cleared, the closing line at its top.
  quenby::RemoveTemporaryFiles();  // nothing was made; the screen is cleared as at the end
  console::SetColors(console::kLightGrey, console::kBlack);
  console::PutAt(1, 1, "%s", screens::ClosingLine(datafile::ShipperTexts).c_str());
  console::SetCursorShape(termcodec::kCursorHidden);
  preview::Screen closing = PictureOf(platform::Screen());
  out.push_back({"closing", "After the program: the closing line", closing});
  return true;
}

}  // namespace pack
