// Running the payloads of a built distribution, as the program runs them: each written
// into a private work directory (0700, removed at every end) and started with "-d", "-o"
// and a destination.
#pragma once

#include <string>

#include "platform/tool_process.h"
#include "unattended/distribution.h"
#include "unattended/temp_path.h"

namespace unattended {

// Whether the payloads of `distribution` start on the system this program runs on: false
// for a distribution of another system (a Windows one on Linux, a Linux one on Windows),
// with the reason and where to run it instead. A runtime of no known system is trusted.
[[nodiscard]] bool PayloadsRunHere(const Distribution& distribution, std::string& error);

class PayloadRunner {
 public:
  explicit PayloadRunner(const Distribution& distribution) : distribution_(distribution) {}

  // Makes the work directory in TMPDIR (or /tmp). False with the reason.
  [[nodiscard]] bool Prepare(std::string& error);

  // Writes disk's payload into the work directory and runs it with "-d", "-o",
  // `destination`, the environment plus `settings` and standard input from `input`
  // ("/dev/null" when empty), then removes it again. Returns the payload's status (0 for
  // success, -1 when it could not be written or started); on failure `message` holds the
  // payload's own words, which never name the work directory.
  [[nodiscard]] int Run(const DiskView& disk, const std::string& destination,
                        const platform::EnvironmentSettings& settings, std::string& message);

  // A program of ours (FORMAT.COM) run the same way, with its answers in a file of the
  // work directory. Its status, its standard error in `message`.
  [[nodiscard]] int RunHelper(const std::vector<std::string>& args, const std::string& answers,
                              const platform::EnvironmentSettings& settings, std::string& message);

  // Replaces every mention of the work directory in `text` by nothing.
  std::string Unmention(std::string text) const;

 private:
  const Distribution& distribution_;
  TempPath work_;
};

}  // namespace unattended
