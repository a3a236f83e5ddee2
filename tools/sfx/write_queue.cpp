#include "tools/sfx/write_queue.h"

#include <utility>

namespace sfx {
namespace {

// A waiting writer is woken once this many entries wait, or by Finish: not for every one.
constexpr std::uint64_t kWakeWriterAt = 8;

}  // namespace

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.Join();
}

ReadAheadEntry* WriteQueue::Next() {
  if (slots_.empty()) slots_.resize(kSlots);
  if (!thread_.Started() && !no_thread_) {
    // A broken output pipe or the file size limit ends the writer's work as it would
    // the reader's: its own writes raise those signals.
    no_thread_ = !thread_
                      .Start([](void* self) { static_cast<WriteQueue*>(self)->Work(); }, this,
                             platform::SideThread::Signals::kOwnCalls)
                      .Ok();
  }
  std::unique_lock lock(mutex_);
  reader_awaits_ = Awaits::kRoom;
  changed_.wait(lock, [&] { return status_ != 0 || committed_ - written_ < kSlots; });
  reader_awaits_ = Awaits::kNothing;
  if (status_ != 0) return nullptr;
  ReadAheadEntry& entry = Slot(committed_);
  lock.unlock();
  // Emptied, its memory kept for the next entry.
  entry.bytes.clear();
  entry.runs.clear();
  entry.read_status = 0;
  entry.read_reason.clear();
  return &entry;
}

void WriteQueue::Commit() {
  if (no_thread_) {
    status_ = write_(writer_, Slot(committed_), error_);
    return;
  }
  std::lock_guard lock(mutex_);
  // An entry filled while the one before it failed is dropped: nothing after a failure
  // is written.
  if (status_ != 0) return;
  ++committed_;
  if (writer_waiting_ && committed_ - written_ >= kWakeWriterAt) changed_.notify_all();
}

int WriteQueue::Finish(std::string& error) {
  std::unique_lock lock(mutex_);
  if (writer_waiting_ && committed_ != written_) changed_.notify_all();
  reader_awaits_ = Awaits::kAllWritten;
  changed_.wait(lock, [&] { return status_ != 0 || committed_ == written_; });
  reader_awaits_ = Awaits::kNothing;
  error = error_;
  return status_;
}

void WriteQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    writer_waiting_ = true;
    changed_.wait(lock, [&] { return closing_ || (status_ == 0 && committed_ != written_); });
    writer_waiting_ = false;
    if (status_ != 0 || committed_ == written_) return;
    const ReadAheadEntry& entry = Slot(written_);
    lock.unlock();
    std::string error;
    const int status = write_(writer_, entry, error);
    lock.lock();
    ++written_;
    if (status != 0) {
      // Nothing after a failed entry is written.
      status_ = status;
      error_ = std::move(error);
      written_ = committed_;
    }
    // A full ring is let down to half before the reader is woken, so that the two
    // threads do not take turns with every entry.
    const bool wake = status_ != 0 ||
                      (reader_awaits_ == Awaits::kRoom && committed_ - written_ <= kSlots / 2) ||
                      (reader_awaits_ == Awaits::kAllWritten && committed_ == written_);
    if (wake) changed_.notify_all();
  }
}

}  // namespace sfx
