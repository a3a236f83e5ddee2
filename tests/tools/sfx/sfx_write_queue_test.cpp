// The stub's writing thread and its reckoning of the room left: entries are written in
// the order they were queued, none after one that failed, and a file is said to fit
// without asking the system only when it surely does.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sfx/free_room.h"
#include "tools/sfx/write_queue.h"

namespace {

using sfx::FreeRoom;
using sfx::ReadAheadEntry;
using sfx::WriteQueue;

// Records what the queue hands over, failing at the entry named `fail_at`.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> written;
  std::string fail_at;

  static int Write(void* self, const ReadAheadEntry& entry, std::string& error) {
    auto* recorder = static_cast<Recorder*>(self);
    std::lock_guard lock(recorder->mutex);
    if (entry.header.name == recorder->fail_at) {
      error = entry.header.name + ": cannot write";
      return 12;
    }
    recorder->written.push_back(entry.header.name + "=" +
                                std::string(entry.bytes.begin(), entry.bytes.end()));
    return 0;
  }
};

std::string Name(int i) { return "F" + std::to_string(i); }

// Queues `count` entries, each holding its number as its data; how many were taken.
int QueueEntries(WriteQueue& queue, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    ReadAheadEntry* entry = queue.Next();
    if (entry == nullptr) return i - first;
    EXPECT_TRUE(entry->bytes.empty() && entry->runs.empty()) << "a slot is handed over emptied";
    entry->header.name = Name(i);
    const std::string data = std::to_string(i);
    entry->bytes.assign(data.begin(), data.end());
    queue.Commit();
  }
  return count;
}

TEST(SfxWriteQueue, EntriesAreWrittenInTheirOrderAcrossManyRoundsOfTheRing) {
  Recorder recorder;
  WriteQueue queue(&Recorder::Write, &recorder);
  const int count = static_cast<int>(WriteQueue::kSlots) * 5 + 3;
  ASSERT_EQ(QueueEntries(queue, 0, count), count);
  std::string error;
  EXPECT_EQ(queue.Finish(error), 0) << error;
  // After Finish the caller may write itself, then queue again.
  ASSERT_EQ(QueueEntries(queue, count, 10), 10);
  EXPECT_EQ(queue.Finish(error), 0) << error;
  std::lock_guard lock(recorder.mutex);
  ASSERT_EQ(recorder.written.size(), static_cast<std::size_t>(count + 10));
  for (int i = 0; i < count + 10; ++i) {
    EXPECT_EQ(recorder.written[i], Name(i) + "=" + std::to_string(i));
  }
}

TEST(SfxWriteQueue, NothingAfterAFailedEntryIsWrittenAndFinishGivesItsReason) {
  for (const int fail_at : {0, 7, static_cast<int>(WriteQueue::kSlots) + 1}) {
    SCOPED_TRACE(fail_at);
    Recorder recorder;
    recorder.fail_at = Name(fail_at);
    WriteQueue queue(&Recorder::Write, &recorder);
    // The queue stops taking entries once the failure is known: never more than the ring
    // holds beyond the failed one.
    const int taken = QueueEntries(queue, 0, 1000);
    EXPECT_LE(taken, fail_at + 1 + static_cast<int>(WriteQueue::kSlots));
    std::string error;
    EXPECT_EQ(queue.Finish(error), 12);
    EXPECT_EQ(error, Name(fail_at) + ": cannot write");
    EXPECT_EQ(queue.Next(), nullptr);
    std::lock_guard lock(recorder.mutex);
    ASSERT_EQ(recorder.written.size(), static_cast<std::size_t>(fail_at));
    for (int i = 0; i < fail_at; ++i)
      EXPECT_EQ(recorder.written[i], Name(i) + "=" + std::to_string(i));
  }
}

TEST(SfxWriteQueue, AnEntryFilledWhileTheOneBeforeItFailsIsDropped) {
  Recorder recorder;
  recorder.fail_at = Name(3);
  {
    WriteQueue queue(&Recorder::Write, &recorder);
    ASSERT_EQ(QueueEntries(queue, 0, 4), 4);
    // The reader holds the next slot while the writer fails on the entry before it.
    ReadAheadEntry* next = queue.Next();
    ASSERT_NE(next, nullptr);
    std::string error;
    EXPECT_EQ(queue.Finish(error), 12);
    next->header.name = Name(4);
    queue.Commit();
    EXPECT_EQ(queue.Finish(error), 12);
  }  // the writer has ended here
  std::lock_guard lock(recorder.mutex);
  EXPECT_EQ(recorder.written, (std::vector<std::string>{"F0=0", "F1=1", "F2=2"}));
}

TEST(SfxFreeRoom, AFileSurelyFitsOnlyWithinTheLastAnswerLessWhatWasCharged) {
  const std::uint64_t answer = FreeRoom::MostTaken(5000);
  struct Step {
    const char* what;
    std::uint64_t learn = 0;  // the system's answer, when not 0
    std::uint64_t charge = 0;
    std::uint64_t size;
    bool fits;
  };
  const std::vector<Step> steps = {
      {"nothing known yet", 0, 0, 1, false},
      {"the most a file takes, exactly", answer, 0, 5000, true},
      {"a byte more", 0, 0, 5001, false},
      {"the same file after a one-byte file was charged", 0, 1, 5000, false},
      {"a fresh answer forgets the charges", answer, 0, 5000, true},
      {"a size near 2^64 never fits", 0, 0, UINT64_MAX - 1, false},
  };
  FreeRoom room;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.learn != 0) room.Learn(7, step.learn);
    if (step.charge != 0) room.Charge(7, step.charge);
    EXPECT_EQ(room.SurelyFits(7, step.size), step.fits);
  }
  // A file takes more than its bytes: its cluster's end, its index blocks.
  EXPECT_GT(FreeRoom::MostTaken(1), 4096u);
  EXPECT_GT(FreeRoom::MostTaken(std::uint64_t{1} << 30), (std::uint64_t{1} << 30) + (1u << 20) - 1);
  // Another volume, and a volume that cannot be told (0), know nothing of it.
  EXPECT_FALSE(room.SurelyFits(8, 1));
  room.Learn(0, 1 << 20);
  EXPECT_FALSE(room.SurelyFits(0, 1));
  // Charges past the answer saturate, never wrap round to room.
  room.Charge(7, UINT64_MAX);
  room.Charge(7, UINT64_MAX);
  EXPECT_FALSE(room.SurelyFits(7, 1));
}

}  // namespace
