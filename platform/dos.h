// The system services the program uses, over Linux: DOS drive letters mapped to host
// locations (the drive table), files, directories, free space, temporary names, child
// programs. A failure the caller tells apart comes back as a Result (its kind and the
// system's number); Linux uses the numbers the program shows (ENOENT 2, E2BIG 7, ENOEXEC
// 8, ENOMEM 12, EINVAL 22, ENOSPC 28).
//
// The drive table: DERVANTO_DRIVE_<letter>=/host/dir maps a hard disk drive to a
// directory, DERVANTO_DRIVE_A=/host/A.img a floppy slot to an image file or block device.
// With nothing set, C: is the current working directory and A:, B: are absent.
// DERVANTO_CURRENT_DRIVE names the current drive (default C).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_status.h"

// windows.h, which libarchive's header includes on Windows, makes these macros for its
// own functions: the services below keep their names in every file.
#undef DeleteFile
#undef RemoveDirectory

namespace platform {

// ----- drive table -----

enum class DriveKind { kAbsent, kDirectory, kFloppySlot };

// What the letter (either case) is mapped to. A floppy slot counts as mapped whether or
// not its image exists; a directory drive only while its directory exists.
DriveKind KindOfDrive(char letter);
// The host path the letter is mapped to (directory or slot), empty when unmapped.
std::string DriveHostPath(char letter);
// 1 for A, 3 for C.
int CurrentDriveNumber();

// Resolves a DOS path on a directory drive to a host path: "X:\A\B" or, without a drive,
// on the current drive (relative paths start at its root). Components are matched
// case-insensitively against what exists; a missing one is used as given. "." is dropped,
// ".." stops at the root, "/" counts as "\". The device name NUL is /dev/null. Returns
// false ("not found") when the drive is not a directory drive or when the path, symbolic
// links included, would leave the drive's root.
[[nodiscard]] bool ResolvePath(std::string_view dos_path, std::string& host_path);

// ----- files -----

enum class CreateMode {
  kData,        // "wb+": raw bytes, read and write, 0644 less the umask
  kExecutable,  // as kData, executable by the owner only (0700): payload files
  kText,        // "wt+": each "\n" written as "\r\n"
};

// What a copy from one open file into another came to.
enum class CopyResult {
  kDone,         // every byte asked for was copied
  kSourceEnded,  // the source ended first
  kReadFailed,   // the source could not be read
  kDriveFull,    // the target's drive is full, or its owner's quota used up
  kWriteFailed,  // any other failure to write the target
};

struct CopyOutcome {
  CopyResult result = CopyResult::kDone;
  std::uint64_t copied = 0;  // bytes that reached the target, whatever the result
};

// An open host file, closed when it goes. Reads and writes report what they moved; why one
// came up short is in Status() ("full" when the drive is full).
class File {
 public:
  File() = default;
  // A failure here has no one to tell: callers that must know close the file first.
  ~File() { (void)Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File OpenRead(const std::string& host_path);
  static File Create(const std::string& host_path, CreateMode mode);  // truncates
  // Create on a DOS path (resolved through the drive table); a path that names no
  // directory drive gives a closed file whose Status is "not found".
  static File CreateAt(std::string_view dos_path, CreateMode mode);

  bool IsOpen() const { return fd_ >= 0; }
  std::int64_t Length() const;                     // -1 on failure
  [[nodiscard]] bool SeekTo(std::int64_t offset);  // from the start
  [[nodiscard]] bool SeekBy(std::int64_t offset);  // from the current position
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count);
  [[nodiscard]] std::size_t Write(const void* buffer, std::size_t count);
  // Copies `count` bytes from the source's position to this file's, both positions moving
  // on. From a regular file into a binary one the bytes are written straight from a
  // mapping of the source (one copy fewer; the kernel's own file-to-file copy saves it
  // only at page-aligned offsets, and a payload starts anywhere); otherwise, and for what
  // the mapping leaves, in reads and writes of `buffer`'s size: a large page-aligned
  // buffer makes the fewest calls and the cheapest copies.
  CopyOutcome CopyFrom(File& source, std::uint64_t count, std::span<std::uint8_t> buffer);
  // Sets aside room for `bytes` more from the current position without changing the
  // file's length, so that the writes that follow need no allocation of their own. False
  // when the file system cannot, or has no such room: the writes then allocate as they go
  // and meet a full drive where they would have anyway. Room the writes do not use stays
  // with the file until it is truncated or deleted.
  bool Preallocate(std::uint64_t bytes);
  [[nodiscard]] bool Close();  // false when the last writes or the close failed: see Status()
  // The first failure of this file: its opening, a read, a write or the close.
  Result Status() const;

 private:
  explicit File(int fd, bool text) : fd_(fd), text_(text) {}
  static File Failed(int error);
  void NoteError(int error);
  int fd_ = -1;
  bool text_ = false;
  int write_error_ = 0;  // the system's number of the first failed write, for Close
  int first_error_ = 0;  // the system's number of the first failure of any kind
};

// The running program's own file, from /proc/self/exe (a host path).
std::string ProgramPath();

// ----- the DOS services, on DOS paths -----

// A file or directory of that path exists, the root of a directory drive included.
bool FileAttributes(std::string_view dos_path);
// Whether any entry other than "." and ".." matches the wildcard path (DOS "*" and "?" in
// its last component, case-insensitive); hidden, system and directory entries count.
bool FindFirst(std::string_view dos_wildcard_path);
// Make fails (kExists) when the path exists; remove and delete ignore failures.
[[nodiscard]] bool MakeDirectory(std::string_view dos_path, Result* failure = nullptr);
void RemoveDirectory(std::string_view dos_path);
void DeleteFile(std::string_view dos_path);

struct FreeSpaceInfo {
  std::uint32_t available_clusters = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t bytes_per_sector = 0;
};
// Free space of drive number (1 = A): the FAT of a floppy slot's image, statvfs for a
// directory drive. False when the drive does not answer.
[[nodiscard]] bool FreeSpace(int drive_number, FreeSpaceInfo& info);

// Creates a new empty file with a unique name "<prefix><number>" of at most 8 characters,
// with O_EXCL, in the TMP directory when it exists, else the root of the current drive,
// else the current directory, else the system's (HostTemporaryDirectory: a start from a
// read-only medium). Returns its host path, or empty when none could be made.
std::string TemporaryName(std::string_view prefix);
void DeleteHostFile(const std::string& host_path);  // failures ignored
// The system's directory for temporary files, for what the current drive cannot hold:
// TMPDIR when it names a directory (an absolute path), else /tmp.
std::string HostTemporaryDirectory();
// Makes a directory on a host path, for the owner only (0700); fails (kExists) when the
// path exists.
[[nodiscard]] bool MakeHostDirectory(const std::string& host_path, Result* failure = nullptr);
// Removes an empty directory on a host path; false when it is still there afterwards.
bool RemoveHostDirectory(const std::string& host_path);

// ----- processes -----

// Runs the program with the argument vector (args[0] is its name) and waits for it. A name
// with a directory part is resolved through the drive table; a bare name is searched in
// PATH only. Returns the exit status (a child ended by a signal gives 128 + the signal),
// or -1 when it could not be started; `failure`, when given, gets why (not found, not
// executable, no memory, or another kind with the system's number: E2BIG, ...). The
// console is suspended around it.
[[nodiscard]] int RunChild(const std::vector<std::string>& args, Result* failure = nullptr);
// Runs as RunChild with standard input read from `input` and standard output and standard
// error written to `output` (host paths; "NUL" is the null device).
[[nodiscard]] int RunRedirected(std::string_view input, std::string_view output,
                                const std::vector<std::string>& args, Result* failure = nullptr);
// Runs the host file `host_file` as RunRedirected does, with `args` as its argument vector:
// args[0] is only the name it is started as (the program's own file started as its
// format command).
[[nodiscard]] int RunRedirectedFile(const std::string& host_file, std::string_view input,
                                    std::string_view output, const std::vector<std::string>& args,
                                    Result* failure = nullptr);
// Replaces the running program by args[0] (found as for RunChild), with the arguments and
// the current environment. Returns only on failure: -1, with why in `failure`.
[[nodiscard]] int ReplaceProgram(const std::vector<std::string>& args, Result* failure = nullptr);

}  // namespace platform
