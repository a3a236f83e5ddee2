// The builder's commands for scripts, CI and emulators: every disk of a built distribution
// extracted into a directory as the hard disk copy places it, or made into a 1.44 Mb
// diskette image as the master diskettes are made. Both run the distribution's own
// payloads with the arguments the program gives them.
#pragma once

#include <string>
#include "unattended/text_output.h"

namespace unattended {

struct ExtractOptions {
  std::string file;    // the distribution program
  std::string output;  // the directory that stands for the destination the user types
  int disk = 0;        // 1 to NbDisks: that disk only; 0: every disk
  bool quiet = false;  // no progress lines, only errors
  // Refuse an output directory that holds anything (the distribution program without
  // --overwrite): its files would be mixed with the set's.
  bool empty_output_only = false;
  // Refuse the whole set when a disk's archive is damaged, before anything is written
  // (the distribution program): otherwise the disks before it are extracted first.
  bool sound_archives_only = false;
};

// Where the installation program of an extracted set is: disk 1's directory and the
// set's InstallFile (empty when it has none).
struct ExtractedSet {
  std::string install_directory;
  std::string install_file;
};

// Runs each disk's payload into JoinPath(output, DstSubDir), one progress line a disk on
// `err` and, after each, the share of the set done. 0 when every disk was extracted;
// otherwise the failing payload's status (1 when nothing could be run, 2 for a refused
// output) after its message. The disks before it stay extracted. `set`, when given,
// receives where the installation program is.
[[nodiscard]] int Extract(const ExtractOptions& options, TextOutput& err,
                          ExtractedSet* set = nullptr);

struct ImagesOptions {
  std::string file;
  std::string output;          // the directory that receives disk1.img to diskN.img
  std::string system_files;    // for bootable disks; empty: DERVANTO_SYSTEM_FILES
  std::string format_command;  // FORMAT.COM
  bool quiet = false;          // no progress lines, only errors
};

// Makes output/diskK.img for each disk: formatted by FORMAT.COM with the disk's Label (and
// the system files when Bootable), filled by the disk's payload through the floppy slot
// A:. Each image is written under a temporary name in `output` and renamed only when it
// is complete. 0 when every image was made; otherwise the status of the failing step
// after its message (50: the disk does not fit a diskette).
[[nodiscard]] int MakeImages(const ImagesOptions& options, TextOutput& err);

}  // namespace unattended
