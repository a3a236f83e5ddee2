// Shared by the run flow's screen tests: a headless device that keeps a picture of the
// screen at every scripted key read, and a loaded description to draw from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "platform/headless/headless.h"
#include "termcodec/keys.h"
#include "tests/support/recording_device.h"

namespace flowtest {

using testsupport::ScreenShot;

// The shared recording device; its key_reads are the user's waits only.
class RecordingDevice : public testsupport::RecordingDevice {
 public:
  // Reads that only drain type-ahead are not pictured: they are no waits of the user.
  int ReadKey(const termcodec::TextScreen& screen) override {
    if (KeyWaiting()) return HeadlessDevice::ReadKey(screen);
    return testsupport::RecordingDevice::ReadKey(screen);
  }
  // With `type_ahead_on_bell` set, every bell is followed by a key pressed ahead of time,
  // which the code under test must discard.
  void Bell() override {
    HeadlessDevice::Bell();
    bell_shots.push_back(key_reads.size());
    if (type_ahead_on_bell) PushTypeAhead(*type_ahead_on_bell);
  }
  ScreenShot Now() const { return ScreenShot::Of(platform::Screen()); }

  std::vector<std::size_t> bell_shots;  // how many reads had been pictured at each bell
  std::optional<int> type_ahead_on_bell;
};

// A description like a small real one; tests change what they look at.
inline void LoadDescription(int disks = 2, bool hdd_copy = true) {
  auto& header = datafile::Description;
  header = records::DescriptionHeader{};
  records::SetFieldText(header.ExeName, "setup1a");
  records::SetFieldText(header.Version, "1.0");
  records::SetFieldText(header.ProductTitle, "Test Product");
  records::SetFieldText(header.LongDescription, "A test distribution");
  records::SetFieldText(header.LangCode, "US");
  header.NbDisks = static_cast<std::uint8_t>(disks);
  header.Flags =
      static_cast<std::uint8_t>(records::kFlagUnused0 | (hdd_copy ? records::kFlagHDDCopy : 0));
  for (auto& record : datafile::DiskTable) record.reset();
  for (int k = 1; k <= disks && k <= records::kMaxDisks; ++k) {
    datafile::DiskTable[k] = std::make_unique<records::DiskRecord>();
    datafile::DiskTable[k]->DiskId = static_cast<std::uint8_t>(k);
  }
}

inline int Key(char c) { return termcodec::KeyForCharacter(c); }

}  // namespace flowtest
