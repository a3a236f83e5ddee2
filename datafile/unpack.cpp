// The work directory and the payload files in it: made once per run before the first
// delivery, removed at every end of the program.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "console/console.h"
#include "datafile/datafile.h"
#include "datafile/payload_scan.h"
#include "datafile/program_file.h"
#include "paths/path_utils.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "records/parse.h"
#include "report/error_report.h"
#include "termcodec/keys.h"

namespace datafile {

namespace {

constexpr std::size_t kTransferBlock = 0xFF00;  // 65280 bytes
constexpr int kMessageRow = 13;                 // second text row of the "Please wait" window
constexpr int kLastWorkDirNumber = 10000;

// Disk k's payload file inside WorkDir, "%s\\%s" as the writer and the clean-up use it
// (with '/' in a host directory).
std::string PayloadPath(int disk) {
  return WorkDir + (WorkDirOnHost() ? "/" : "\\") +
         std::string(records::FieldText(DiskTable[disk]->FileName));
}

int DiskCount() {
  int n = Description.NbDisks;
  return n > records::kMaxDisks ? records::kMaxDisks : n;
}

// Columns on the 80-column row; a path too long for the centring formulas starts at 1.
int OverwriteColumn(int path_length) {
  int column = (termcodec::kScreenColumns - 20 - path_length) / 2;
  return column < 1 ? 1 : column;
}

int PathColumn(int path_length) {
  int column = (termcodec::kScreenColumns - path_length) / 2 - 4;
  return column < 1 ? 1 : column;
}

int ProgressColumn(int path_column, int path_length) {
  int column = path_column + path_length + 3;
  constexpr int kLastStart = termcodec::kScreenColumns - 4;  // room for "100 %"
  return column > kLastStart ? kLastStart : column;
}

// Asks on the message row whether an existing payload file may be replaced; true for Y/y.
bool ConfirmOverwrite(const std::string& payload_path) {
  const int length = static_cast<int>(payload_path.size());
  const int column = OverwriteColumn(length);
  console::PutAt(kMessageRow, column, "Overwrite %s? (Y/N) ", payload_path.c_str());
  console::SetCursorShape(termcodec::kCursorUnderline);
  console::DiscardTypeAhead();
  const int answer = console::WaitChar("YyNn");
  // A read that yields nothing (the keyboard gone) counts as N: nothing gets replaced.
  if (answer != 0) console::PutText("%c", answer);
  console::SetCursorShape(termcodec::kCursorHidden);
  if (answer != 'Y' && answer != 'y') return false;
  console::PutAt(kMessageRow, column, "%s", "");
  console::PutSpaces(length + 21);
  return true;
}

// The block of the copy: the whole program file when it is small, else 65280 bytes. The
// percentage shown is that of the payload copied after each block.
//
// The transfer itself is larger: the bytes move in runs of as many blocks as leave the
// shown percentage unchanged, through one page-aligned buffer of sixteen blocks. When the heap
// cannot give that buffer, the largest size it still gives is taken, and a buffer smaller than a
// block makes the block that small too.
constexpr std::size_t kRunBufferBlocks = 16;
constexpr std::size_t kPageBytes = 4096;

struct AlignedDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kPageBytes}); }
};

struct TransferBuffer {
  std::unique_ptr<std::uint8_t[], AlignedDelete> data;
  std::size_t size = 0;   // bytes of `data`, or the last size tried when there is none
  std::size_t block = 0;  // bytes between two percentages
};

TransferBuffer AllocateBuffer(std::int64_t file_size) {
  TransferBuffer buffer;
  buffer.block = file_size < static_cast<std::int64_t>(kTransferBlock)
                     ? static_cast<std::size_t>(file_size)
                     : kTransferBlock;
  if (buffer.block == 0) buffer.block = 1;
  std::size_t size = (buffer.block * kRunBufferBlocks + kPageBytes - 1) / kPageBytes * kPageBytes;
  while (size > 0) {
    buffer.size = size;
    buffer.data.reset(static_cast<std::uint8_t*>(
        ::operator new[](size, std::align_val_t{kPageBytes}, std::nothrow)));
    if (buffer.data) break;
    size /= 2;
  }
  if (buffer.size < buffer.block) buffer.block = buffer.size;
  return buffer;
}

// The percentage shown for `total` bytes of the payload, computed in floating point and
// truncated towards zero.
int ShownPercent(std::uint64_t total, std::uint32_t payload_size) {
  return static_cast<int>(static_cast<double>(total) / payload_size * 100.0);
}

// Where the run from `total` (a block boundary) ends: at the first block boundary whose
// percentage differs from the one shown (-1: none yet), or at the payload's end.
std::uint32_t RunEnd(std::uint32_t total, std::uint32_t payload_size, std::size_t block,
                     int shown) {
  std::uint64_t end = total;
  do {
    end = std::min<std::uint64_t>(end + block, payload_size);
  } while (end < payload_size && ShownPercent(end, payload_size) == shown);
  return static_cast<std::uint32_t>(end);
}

// What stops the copy when nothing the system said explains it: a short write or close
// that left no reason, or no memory for the transfer buffer.
platform::Result Unexplained() { return platform::Failure(platform::ResultKind::kOther); }

// Copies one disk's payload from the program file's current position into its file.
// Not Ok when the file cannot be created, a write comes up short or the program file
// cannot be read.
platform::Result CopyPayload(int disk, platform::File& program, std::int64_t program_size) {
  const std::string payload_path = PayloadPath(disk);

  TransferBuffer buffer = AllocateBuffer(program_size);
  if (!buffer.data) {
    report::ReportError(1, "%s, memmax=%lu, file size=%lu.", "Unable to get memory.",
                        static_cast<unsigned long>(buffer.size),
                        static_cast<unsigned long>(program_size));
    return platform::Failure(platform::ResultKind::kNoMemory);
  }

  platform::File output =
      WorkDirOnHost() ? platform::File::Create(payload_path, platform::CreateMode::kExecutable)
                      : platform::File::CreateAt(payload_path, platform::CreateMode::kExecutable);
  if (!output.IsOpen()) {
    // The system's number is part of the line the program shows.
    char line[64];
    std::snprintf(line, sizeof line, "OPEN: errno=%d. ", output.Status().code);
    platform::StandardOutput(line);
    return output.Status();
  }
  PayloadWritten[disk] = true;

  const int length = static_cast<int>(payload_path.size());
  const int path_column = PathColumn(length);
  const int progress_column = ProgressColumn(path_column, length);
  console::PutAt(kMessageRow, path_column, "%s", payload_path.c_str());

  // The screen shows the same percentages, each at the block where it first appears, as
  // a copy block by block would; the blocks in between change nothing on it.
  const std::uint32_t payload_size = records::PayloadSize(*DiskTable[disk]);
  const std::span<std::uint8_t> transfer(buffer.data.get(), buffer.size);
  // Room set aside first spares the drive an allocation at every write. Where it cannot
  // be had the writes allocate as they go and meet a full drive as they would anyway, so
  // a refusal is no failure and changes nothing here.
  output.Preallocate(payload_size);
  std::uint32_t total = 0;
  int shown = -1;
  while (total < payload_size) {
    const std::uint32_t end = RunEnd(total, payload_size, buffer.block, shown);
    const platform::CopyOutcome copy = output.CopyFrom(program, end - total, transfer);
    total += static_cast<std::uint32_t>(copy.copied);
    switch (copy.result) {
      case platform::CopyResult::kDone:
      case platform::CopyResult::kSourceEnded:
        break;
      case platform::CopyResult::kReadFailed:
        return program.Status().Ok() ? Unexplained() : program.Status();
      case platform::CopyResult::kDriveFull:
      case platform::CopyResult::kWriteFailed:
        return output.Status().Ok() ? Unexplained() : output.Status();
    }
    // The end of the program file leaves this disk's file short, as the records say more
    // than the file holds; what did arrive is shown.
    if (copy.copied > 0) {
      shown = ShownPercent(total, payload_size);
      console::PutAt(kMessageRow, progress_column, "%3d %%", shown);
      platform::FlushScreen();
    }
    if (copy.result == platform::CopyResult::kSourceEnded) break;
  }
  // Data the system held back can still fail to reach the drive: only a clean close
  // counts as written.
  if (!output.Close()) return output.Status().Ok() ? Unexplained() : output.Status();
  return {};
}

}  // namespace

bool WorkDirOnHost() { return !WorkDir.empty() && WorkDir[0] == '/'; }

char CurrentDriveLetter() { return static_cast<char>(platform::CurrentDriveNumber() + 64); }

int UnpackPayloads(const std::string& program_path) {
  console::PushColors(console::kBlack, console::kCyan);
  console::MessageWindow(1, 11, "", "%10sPlease wait...%10s\n", "", "");
  platform::FlushScreen();  // shown while the work directory is made

  // Every payload is checked before anything is written: a damaged program file starts no
  // delivery, and its message names the disk. A program file that cannot be read is
  // reported by the copy below.
  if (const int damaged = ScanPayloads(program_path); damaged > 0) {
    report::ReportError(1,
                        "The data of disk #%d/%d is damaged.\nPlease get a new copy of the "
                        "software and try again.",
                        damaged, static_cast<int>(Description.NbDisks));
    console::PopColors();
    return 0;
  }

  // The first free name is taken by making it: a test for the name and a make after it
  // would let two runs started at the same moment on one drive share a directory.
  char name[32];
  bool made = false;
  platform::Result failure;
  for (int n = 0; n <= kLastWorkDirNumber && !made; ++n) {
    std::snprintf(name, sizeof name, "%c:\\~TMP%04d", CurrentDriveLetter(), n);
    WorkDir = name;
    failure = {};
    made = platform::MakeDirectory(WorkDir, &failure);
    if (!made && failure.kind != platform::ResultKind::kExists) break;
  }
  // A current drive that cannot hold it (a read-only medium, a full drive) sends it to the
  // system's temporary directory, under the same name: made there, it is ours alone (0700).
  if (!made && failure.kind != platform::ResultKind::kExists) {
    const std::string temporary = platform::HostTemporaryDirectory();
    for (int n = 0; n <= kLastWorkDirNumber && !made; ++n) {
      std::snprintf(name, sizeof name, "~TMP%04d", n);
      WorkDir = temporary + (temporary.back() == '/' ? "" : "/") + name;
      failure = {};
      made = platform::MakeHostDirectory(WorkDir, &failure);
      if (!made && failure.kind != platform::ResultKind::kExists) break;
    }
  }

  // Without a work directory of its own nothing is written anywhere: the payloads never
  // land in the drive's root or the current directory.
  int result = 0;
  if (!made) {
    WorkDir.clear();
  } else {
    result = WritePayloads(program_path, &failure);
  }

  if (result != 1) {
    if (failure.kind == platform::ResultKind::kFull) {
      report::ReportError(1, "The current drive is full. \nPlease free some room and try again.");
    } else {
      report::ReportError(1, "Unable to extract data files.");
    }
  }
  console::PopColors();
  return result;
}

namespace {

// A payload's FileName comes from the program file: it must name a file in WorkDir, never
// a path that leads out of it.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace

int WritePayloads(const std::string& program_path, platform::Result* failure) {
  platform::Result ignored;
  platform::Result& status = failure != nullptr ? *failure : ignored;
  status = {};
  platform::File program = platform::File::OpenRead(program_path);
  if (!program.IsOpen()) {
    // Reported here; the general dialog follows.
    report::ReportError(1, "Unable to open file: %s.", program_path.c_str());
    return 0;
  }
  const std::int64_t size = program.Length();
  // The reader's signature checks, again on the open file; failures are fatal and leave
  // ExitStatus as it is. The records start after the leading signature and the header.
  FileSource source(program);
  const records::SignatureCheck signatures = records::CheckSignatures(source);
  if (signatures.failure != records::kReadOk) {
    ReportSignatureFailure(signatures.failure, program_path);
    return 0;
  }
  if (!program.SeekTo(signatures.start + static_cast<std::int64_t>(records::kSignatureSize) +
                      static_cast<std::int64_t>(records::kHeaderSize) +
                      static_cast<std::int64_t>(records::kDiskRecordSize) * Description.NbDisks)) {
    return 0;
  }

  for (int disk = 1; disk <= DiskCount(); ++disk) {
    if (!DiskTable[disk]) return 0;
    // A name that leads out of the work directory gets the general message.
    if (!IsPlainFileName(records::FieldText(DiskTable[disk]->FileName))) return 0;
    const std::string payload_path = PayloadPath(disk);
    // A host work directory is the program's own, made for this run: nothing is in it.
    if (!WorkDirOnHost() && paths::AnyMatch("", payload_path) && !ConfirmOverwrite(payload_path))
      return 0;
    status = CopyPayload(disk, program, size);
    if (!status.Ok()) return 0;
  }
  return 1;
}

void RemoveWorkFiles() {
  if (WorkDir.empty()) return;
  const bool on_host = WorkDirOnHost();
  for (int disk = 1; disk <= DiskCount(); ++disk) {
    if (!PayloadWritten[disk] || !DiskTable[disk]) continue;
    if (on_host) {
      platform::DeleteHostFile(PayloadPath(disk));
    } else {
      platform::DeleteFile(PayloadPath(disk));
    }
  }
  bool gone = false;
  if (on_host) {
    gone = platform::RemoveHostDirectory(WorkDir);
  } else {
    platform::RemoveDirectory(WorkDir);
    gone = !paths::PathExists(WorkDir);
  }
  // Once the directory is gone the run forgets it, so that a second clean-up (after a
  // failed start of the installation program) cannot touch a directory of the same name
  // that another run has made since.
  if (gone) {
    WorkDir.clear();
    PayloadWritten.fill(false);
  }
}

}  // namespace datafile
