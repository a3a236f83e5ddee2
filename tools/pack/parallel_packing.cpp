#include "tools/pack/parallel_packing.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "payload/payload_writer.h"
#include "platform/tool_process.h"

namespace pack {

int PackingWorkers(int requested, std::size_t jobs) {
  int workers = requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency());
  workers = std::min({workers, kMaxPackingWorkers, static_cast<int>(jobs)});
  return std::max(workers, 1);
}

bool PackAll(const std::string& stub, std::span<const PackJob> jobs, int workers,
             std::string& error, PackFailure* failure) {
  std::vector<std::string> reasons(jobs.size());
  std::vector<char> failed(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  // Jobs are taken in order, so every job before a failed one has been started and
  // finishes: the lowest failure is found whatever the timing.
  auto work = [&] {
    for (;;) {
      // A termination recorded meanwhile leaves the payloads not yet begun to the clean-up.
      if (stop.load() || platform::TerminationSignal() != 0) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      if (!payload::WritePayload(stub, jobs[i].files, jobs[i].payload, reasons[i],
                                 jobs[i].selected ? &jobs[i].selection : nullptr)) {
        failed[i] = 1;
        stop.store(true);
      }
    }
  };
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) threads.emplace_back(work);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failed[i]) {
      error = "Disk " + std::to_string(jobs[i].disk) + ": " + jobs[i].files + ": " + reasons[i];
      if (failure != nullptr) *failure = {i, reasons[i]};
      return false;
    }
  }
  return true;
}

}  // namespace pack
