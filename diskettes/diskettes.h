// Master diskette creation: the floppy drive screen, the per-disk loop, the formatting.
#pragma once

#include <string>
#include <vector>

namespace diskettes {

// The results of FormatDiskette.
enum FormatResult : int {
  kFormatted = 0,
  kBiosFailure = 1,
  kNoMemory = 2,
  kBadDriveLetter = 11,
  kNotDrive144 = 12,
  kNoDiskette = 13,
  kAlreadyUsed = 14,
  kFormatFailed = 15,
  kWriteProtected = 16,
  kSwappedWhileFormatting = 17,
  kFormatCommandMissing = 18,
};

inline constexpr double kMinFreeAfterFormat = 1200000.0;

int ChooseFloppyDrive();
int CreateDisketteSet(char drive_letter);
int IsDrive144(int unit);
int FormatDiskette(char drive_letter, const char* label, int bootable, int check_used);
// The format command's arguments after its name, in order (empty where a switch is absent).
std::vector<std::string> FormatArguments(char drive_letter, const char* label, bool quick,
                                         bool bootable);

}  // namespace diskettes
