// The loaded data file and the work directory: process-wide state of the data file module.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_status.h"
#include "records/records.h"
#include "records/shipper_texts.h"

namespace datafile {

// Filled by ReadDataFile; all zero bytes before it.
extern records::DescriptionHeader Description;
// The shipper's texts the data file carries; none (the program's own texts stand) when
// it has no block of them.
extern records::ShipperTexts ShipperTexts;
// Entry k (1 to NbDisks) holds the record of disk k; entry 0 is never used.
extern std::array<std::unique_ptr<records::DiskRecord>, records::kMaxDisks + 1> DiskTable;
// Entry k: disk k's payload file has been created in WorkDir.
extern std::array<bool, records::kMaxDisks + 1> PayloadWritten;
// X:\~TMPnnnn once UnpackPayloads made it; empty before, or when none could be made.
// When the current drive cannot hold it, a host path in the system's temporary directory
// (/tmp/~TMPnnnn).
extern std::string WorkDir;
// Whether WorkDir is a host path rather than one on the current drive.
bool WorkDirOnHost();

// Reads and checks the data file at the end of the program file at `path` (a host path).
// Returns 0 once the header, every disk record and the shipper's texts are loaded; every
// failure is fatal: it sets report::ExitStatus to its code (1 to 6) and reports with level 2.
[[nodiscard]] int ReadDataFile(const std::string& path);

// Makes WorkDir on the current drive and writes every disk's payload into it, with the
// percentage display and the overwrite question. 1 on success; 0 after the failure has been
// shown to the user.
[[nodiscard]] int UnpackPayloads(const std::string& program_path);
// Writes every payload into WorkDir; `failure`, when given, gets why a copy failed (a
// full drive has a message of its own).
[[nodiscard]] int WritePayloads(const std::string& program_path,
                                platform::Result* failure = nullptr);
// Deletes the payload files written and removes WorkDir; harmless when they are gone.
void RemoveWorkFiles();
// The current drive's letter in upper case.
char CurrentDriveLetter();

// Runs disk i's payload (i from 0) into the destination: 1 when it ended with status 0;
// 0 after an ERROR dialog otherwise.
[[nodiscard]] int RunExtractor(int disk_index, const std::string& destination);
// Replaces this program by the program in args[0]; returns -1 on failure, with the
// reason in `failure` when given.
[[nodiscard]] int ExecProgram(const std::vector<std::string>& args,
                              platform::Result* failure = nullptr);

}  // namespace datafile
