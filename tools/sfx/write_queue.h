// Entries (directories and small files) written in the archive's order on a second
// thread while the reader goes on with the archive. For many small files the reading
// (headers, checks, copying the data out) and the system's work of creating each file
// would otherwise take turns on one processor. The writer does everything an entry's
// writing does, its line on standard output and its notes included, so what the user
// sees and what the destination holds come in the same order as when one thread does
// it all.
//
// The entries wait in a ring of slots that the reader fills in place and the writer empties
// in place, so that in the steady state neither thread asks the allocator for memory: the
// C library's allocator has one lock, which two threads that allocate for every file
// would take from each other all the time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/side_thread.h"

namespace sfx {

// What an entry asks for, taken from its header.
struct EntryHeader {
  std::string name;   // relative to the destination, "/" separated
  std::string leaf;   // its last part
  std::string shown;  // the name as the output shows it
  bool directory = false;
  unsigned mode = 0;
  platform::FileTime modified;
  std::optional<std::int64_t> size;  // declared, when the header gives one
};

// An entry with its data read out of the archive: runs of bytes at their offsets (the
// gaps of a sparse entry between them), and how reading them ended.
struct ReadAheadEntry {
  struct Run {
    std::int64_t offset = 0;  // in the file
    std::size_t start = 0;    // in `bytes`
    std::size_t length = 0;
  };
  EntryHeader header;
  std::vector<std::uint8_t> bytes;
  std::vector<Run> runs;
  int read_status = 0;      // a payload status: 0 when the data was read to its end
  std::string read_reason;  // why reading failed otherwise
};

class WriteQueue {
 public:
  // Writes `entry` as the extraction does; a payload status, the reason in `error`.
  using WriteFunction = int (*)(void* writer, const ReadAheadEntry& entry, std::string& error);

  // The largest file read ahead, and how many entries wait at most.
  static constexpr std::size_t kLargestFile = 256 * 1024;
  static constexpr std::size_t kSlots = 64;

  WriteQueue(WriteFunction write, void* writer) : write_(write), writer_(writer) {}
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // The slot for the next entry, emptied, once one is free; null once an entry failed,
  // whose reason Finish gives. The caller fills it, then calls Commit.
  ReadAheadEntry* Next();
  // Queues the entry of the slot Next gave behind those before it. Where no thread can
  // be had, it is written here and now.
  void Commit();
  // Waits until every queued entry is written or one failed: that one's status (0 when
  // none failed), its reason in `error`. Afterwards the caller may write entries itself.
  int Finish(std::string& error);

 private:
  void Work();
  ReadAheadEntry& Slot(std::uint64_t index) { return slots_[index % kSlots]; }
  // What the reader waits for.
  enum class Awaits { kNothing, kRoom, kAllWritten };

  WriteFunction write_;
  void* writer_;
  std::vector<ReadAheadEntry> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t committed_ = 0;  // entries queued so far
  std::uint64_t written_ = 0;    // entries the writer is done with (written, or dropped)
  bool writer_waiting_ = false;  // the thread waits for entries
  Awaits reader_awaits_ = Awaits::kNothing;
  bool closing_ = false;  // the thread is to end
  int status_ = 0;        // the first failure's
  std::string error_;
  bool no_thread_ = false;  // it could not be started: Commit writes
  platform::SideThread thread_;
};

}  // namespace sfx
