// Master diskette creation: the floppy drive screen, the per-disk loop, the formatting.
#pragma once

#include <string>
#include <vector>

#include "platform/io_status.h"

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
[[nodiscard]] int CreateDisketteSet(char drive_letter);
int IsDrive144(int unit);
[[nodiscard]] int FormatDiskette(char drive_letter, const char* label, int bootable,
                                 int check_used);
// The program's own copy of the format command: the host file (the program's own file) that
// runs the command when started under its name. It is started only when PATH holds no
// FORMAT.COM; empty (the default) for a program that carries none.
void UseOwnFormatCommand(std::string host_file);
// Deletes the format command's response file while one exists (the format command runs):
// the program's clean-up calls it at every end, a termination during the format included.
void RemoveResponseFile();
// The format command's argument vector: "FORMAT.COM", the drive, "/F:1.44", "/U", "/Q" or
// an empty argument, "/S" or an empty argument, and the volume label in double quotes.
std::vector<std::string> FormatArguments(char drive_letter, const char* label, bool quick,
                                         bool bootable);
// The arguments after the program name joined with single blanks, as the format command
// sees its command tail (an empty argument shows as two blanks in a row).
std::string CommandTail(const std::vector<std::string>& args);
// Runs the program with standard input read from `input` and standard output sent to
// `output`: its exit status, or -1 when it could not be started (why in `failure`).
[[nodiscard]] int RunRedirected(const std::string& input, const std::string& output,
                                const std::vector<std::string>& args,
                                platform::Result* failure = nullptr);

}  // namespace diskettes
