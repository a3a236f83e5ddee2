// Builds program files for tests: some prefix bytes (a copy of a real program, or junk)
// followed by a data file made from given header fields and disks, with knobs that
// corrupt it in the ways the reader and the unpacker must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bin_dir.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

struct MakerDisk {
  std::string FileName = "DISK1.EXE";
  bool Bootable = false;
  std::string DstSubDir;
  std::string Label;
  std::string Title = "Disk";
  std::string SubTitle;
  std::string DiskRef;
  Bytes payload;  // stored back to back after the records

  // Corruption knobs.
  std::optional<std::uint8_t> disk_id;        // stored DiskId; default position | Bootable
  std::optional<std::uint32_t> payload_size;  // stored PayloadSize; default payload.size()
  bool unterminated_texts = false;            // every text field full width, no terminator
};

struct DataFileRecipe {
  std::string ExeName = "testdist";
  std::string Version = "TEST01";
  std::string ProductTitle = "Test Product";
  std::string LongDescription = "A test distribution";
  std::string CopyrightLine = "(C) Test";
  std::string LabelNote;
  std::string DateCode = "3535";
  std::string LangCode = "US";
  bool HDDCopy = true;
  std::uint8_t extra_flags = 0x01;  // bit 0 is set in real builds
  std::string InstallFile;
  std::string ReadmeFile;
  std::string DftDstPath;
  std::vector<MakerDisk> disks;
  // Stored between the last payload and the trailer: the block of the shipper's texts.
  Bytes texts_block;

  // Corruption knobs.
  std::optional<std::uint8_t> nb_disks;      // stored NbDisks; default disks.size()
  std::string leading_signature = "EX01";    // 4 bytes
  std::string trailer_signature = "EX01";    // 4 bytes
  std::optional<std::uint32_t> data_length;  // stored DataLength; default the real size
  // Every header text field filled to its full width with 'X', no terminator.
  bool unterminated_header_texts = false;
  // Cut this many bytes off the end of the data file after it is built, trailer included.
  std::size_t cut_tail = 0;
};

// The data file alone, from the leading signature to the trailer.
Bytes BuildDataFile(const DataFileRecipe& recipe);

// A program file: prefix + data file. When `prefix` is empty a small junk prefix is used.
Bytes BuildProgramFile(const DataFileRecipe& recipe, const Bytes& prefix = {});

// Writes bytes to path (created 0755 so that it can be run); false with `error` set.
bool WriteBytes(const std::string& path, const Bytes& bytes, std::string& error);
bool ReadBytes(const std::string& path, Bytes& bytes, std::string& error);

// Writes prefix + data file to path. The prefix is the file at `prefix_path` when given
// (for example the built quenby runtime, see RuntimePath), else junk.
bool WriteProgramFile(const std::string& path, const DataFileRecipe& recipe, std::string& error,
                      const std::string& prefix_path = "");

// A one-disk recipe whose payload is a small shell script that prints its arguments.
DataFileRecipe OneDiskRecipe();

}  // namespace testsupport
