// The messages after a delivery, and the start of the installation program.
#include "flow/closing_messages.h"

#include <vector>

#include "datafile/datafile.h"
#include "flow/quenby.h"
#include "paths/path_utils.h"
#include "report/error_report.h"
#include "screens/fields.h"
#include "screens/texts.h"

namespace quenby {

namespace {

// Disk 1's sub-directory as stored; a set without disks has none, and the install
// directory is then the destination itself.
std::string FirstDiskSubDir() {
  const auto& first = datafile::DiskTable[1];
  return first ? screens::Field(first->DstSubDir) : std::string();
}

void ShowReadme(const char* format, const std::string& readme, const std::string* where) {
  console::PushColors(console::kLightGrey, console::kBlue);
  if (where) {
    console::ShowMessage(10, screens::kProgramTitle, format, readme.c_str(), where->c_str());
  } else {
    console::ShowMessage(10, screens::kProgramTitle, format, readme.c_str());
  }
  console::PopColors();
}

}  // namespace

void ShowDisketteReadme() {
  const std::string readme = screens::Field(datafile::Description.ReadmeFile);
  if (!readme.empty()) ShowReadme(screens::kReadmeOnDisk, readme, nullptr);
}

void FinishHardDiskCopy(const std::string& destination) {
  const auto& header = datafile::Description;
  const std::string sub_dir = FirstDiskSubDir();
  const std::string install_file = screens::Field(header.InstallFile);
  const std::string install_dir = paths::JoinPath(destination, sub_dir);
  const std::string install_path =
      install_file.empty() ? std::string() : paths::FindFile(install_dir, install_file);

  if (!install_path.empty()) {
    const std::string title = screens::Field(header.ProductTitle);
    if (console::AskYesNo(10, screens::kProgramTitle, screens::kInstallQuestion, title.c_str()) ==
        1) {
      // The installation program gets no arguments of its own.
      const std::vector<std::string> args = {install_path};
      RemoveTemporaryFiles();
      platform::Result failure;
      (void)datafile::ExecProgram(args, &failure);  // returns only when the start failed
      constexpr int kInstallationFailed = 1;
      report::PendingExitStatus = kInstallationFailed;  // the run ends after the message
      report::ReportSpawnError(failure.code);
      ExitProgram(kInstallationFailed);
    }
  }

  const std::string readme = screens::Field(header.ReadmeFile);
  if (!readme.empty()) ShowReadme(screens::kReadmeInDirectory, readme, &sub_dir);
}

}  // namespace quenby
