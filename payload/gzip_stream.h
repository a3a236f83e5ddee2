// The tar bytes of a gzip stream, inflated in a thread of their own while the caller
// writes files: the caller takes block after block, each valid until it asks for the next.
// A diskette-sized stream of one member is inflated whole into one buffer and handed out
// as a single block; anything else streams through a ring of blocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/io_status.h"
#include "platform/page_buffer.h"
#include "platform/side_thread.h"

namespace payload {

class GzipStream {
 public:
  // Where a stream that can be inflated whole is: in the second thread, or in the
  // caller's, when it calls InflateHere (a stream that must be streamed always goes to
  // the second thread).
  enum class Where { kInThread, kHere };
  // Starts inflating `input` (one or more gzip members; it must outlive the stream), or
  // with kHere waits for InflateHere.
  explicit GzipStream(std::span<const std::uint8_t> input, Where where = Where::kInThread);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // The next block of inflated bytes: its size, 0 at the end of the stream, or -1 when
  // the input is damaged or ends early (then Failure() says which and why). The block
  // stays valid until the next call.
  std::ptrdiff_t Next(const void** block);

  // For a stream made with kHere: inflates it whole in the calling thread, or starts the
  // second thread to stream it.
  void InflateHere();

  // Ok when the inflating thread runs, else why it could not start.
  platform::Result StartError() const { return start_error_; }

  // Whether the whole stream has been inflated and handed out.
  bool Finished() const { return finished_; }
  // Whether the stream was inflated whole into one block: every pointer into it then
  // stays valid for as long as the stream does.
  bool InflatedWhole();
  // After Next gave -1: kExitDamaged or kExitTruncated, and the reason.
  int FailureStatus() const { return failure_status_; }
  const std::string& FailureReason() const { return failure_reason_; }

 private:
  struct Slot {
    platform::PageBuffer bytes;
    std::size_t size = 0;
  };
  enum class End { kNone, kDone, kFailed };

  void StartThread();
  void Inflate();
  // InflateWhole when the stream's trailer gives a size it takes; false otherwise.
  bool TryWhole();
  // Inflates the stream whole into whole_ when it is one member of the size its trailer
  // gives; false (and nothing handed out) for any other stream, which then streams.
  bool InflateWhole(std::size_t size);
  void InflateStreaming();
  // Hands the filled slot to the reader and waits for the next free one; false when the
  // reader has gone.
  bool Publish(std::size_t size);
  void Fail(int status, std::string reason);

  std::span<const std::uint8_t> input_;
  std::vector<Slot> slots_;
  platform::PageBuffer whole_;  // the whole stream, once InflateWhole has made it
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t produced_ = 0;  // slots filled so far (the producer's count)
  std::size_t consumed_ = 0;  // slots taken by the reader
  bool held_ = false;         // the reader still uses slot consumed_ - 1
  bool stop_ = false;         // the reader has gone: the producer ends
  End end_ = End::kNone;
  bool finished_ = false;
  int failure_status_ = 0;
  std::string failure_reason_;
  platform::Result start_error_;
  platform::SideThread thread_;  // last: it goes, joined, before what it uses
};

}  // namespace payload
