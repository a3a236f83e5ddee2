/*
 * Works out how many clusters and root directory entries a folder takes on a FAT diskette and
 * compares them with what one diskette has. CheckDisketteFit adds up the folder's use, the label's
 * entry and, for a bootable disk, the system files, then tests both sums. The folder's use comes
 * from Walk, which calls itself for each sub-directory. Names and kinds the shipper must change
 * pile up in a list while the walk goes on; a failed read or a directory too deep ends it at once.
 */
#include "tools/pack/diskette_fit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

#include "bytes/ascii.h"
#include "fat12/fat12.h"
#include "payload/entry_checks.h"
#include "tools/pack/description.h"
#include "tools/pack/short_name_rules.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// A FAT directory entry takes 32 bytes, so a cluster of 512 bytes holds 16 of them.
constexpr std::uint32_t kEntryBytes = 32;

// What a shipper whose files fill more than a diskette can do.
constexpr const char* kSpreadHint =
    "; to spread the folder over several diskettes, name it as the description's Tree "
    "(quenby-pack init DIR writes such a description)";

// Rounds up, since a file owns whole clusters: 512 bytes take 1 and 513 take 2. An empty file
// takes none, only its directory entry.
std::uint64_t ClustersFor(std::uint64_t bytes) {
  return (bytes + kClusterBytes - 1) / kClusterBytes;
}

// Adds up one directory's contents; `entries` receives the number of entries it holds.
// What the shipper must change (a name, a link, a special file) goes to `problems` and
// the walk goes on, so that one run tells them all; false with `error` when a folder or
// a file cannot be read.
bool Walk(const fs::path& root, const fs::path& dir, std::uint64_t& clusters,
          std::uint32_t& entries, DisketteUse& use, std::vector<std::string>& problems,
          std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    error = dir.string() + ": the folder cannot be read: " + ec.message();
    return false;
  }
  // Upper-case names of this folder alone: readme.txt and README.TXT can be neighbours on the host
  // but not on a diskette. Each call has its own set, so different folders may reuse a name.
  std::set<std::string> names;
  for (; it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::string shown = path.string();
    const std::string name = path.filename().string();
    // Looks at the entry itself, not at what a link points to; a status that followed links would
    // hide them from the next test.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) {
      error = shown + ": " + ec.message();
      return false;
    }
    if (fs::is_symlink(status)) {
      problems.push_back(shown + ": is a symbolic link; a diskette cannot hold one");
      continue;
    }
    // The chain gives a name one problem at most. The entry is still counted and a folder still
    // walked, so that problems deeper down show up in the same run.
    if (const std::string rule = ShortNameRuleBroken(name); !rule.empty()) {
      problems.push_back(shown + ": not a valid 8.3 file name: " + rule);
    } else if (IsReservedDeviceName(name)) {
      problems.push_back(shown +
                         ": names a DOS device: the file could not be written under it on DOS "
                         "or Windows; rename it");
    } else if (!names.insert(bytes::AsciiUpper(name)).second) {
      problems.push_back(shown + ": another name in the same folder is the same on a diskette");
    }
    ++entries;
    if (fs::is_directory(status)) {
      // The stub refuses a directory deeper than DOS keeps; this bounds the walk too.
      if (const std::size_t depth = path.lexically_relative(root).generic_string().size();
          depth > payload::kDisketteLongestDirectories) {
        error = shown + ": deeper than a diskette allows: its directories take " +
                std::to_string(depth) + " characters there, at most " +
                std::to_string(payload::kDisketteLongestDirectories);
        return false;
      }
      // A sub-directory keeps its entries in data clusters: 14 names inside make 16 entries, 512
      // bytes, 1 cluster; 15 names make 17 entries and take 2.
      std::uint32_t inner = 2;  // "." and ".."
      if (!Walk(root, path, clusters, inner, use, problems, error)) return false;
      clusters += std::max<std::uint64_t>(1, ClustersFor(std::uint64_t{inner} * kEntryBytes));
    } else if (fs::is_regular_file(status)) {
      const std::uintmax_t size = it->file_size(ec);
      if (ec) {
        error = shown + ": " + ec.message();
        return false;
      }
      clusters += ClustersFor(size);
      use.file_bytes += size;
      ++use.files;
    } else {
      problems.push_back(shown + ": neither a file nor a directory");
    }
  }
  // A failed increment leaves the end iterator, so the loop stops as if it were done; this test
  // tells a broken listing from a complete one.
  if (ec) {
    error = dir.string() + ": the folder cannot be read: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool MeasureDiskFiles(const std::string& directory, DisketteUse& use, std::string& error) {
  use = DisketteUse{};
  std::uint64_t clusters = 0;
  std::vector<std::string> problems;
  // The top folder's own entries go to root_entries and add no clusters, because the root
  // directory lies outside the data clusters.
  if (!Walk(directory, directory, clusters, use.root_entries, use, problems, error)) return false;
  if (!problems.empty()) {
    error = JoinProblems(problems);
    return false;
  }
  // Held at the 32-bit maximum, so that a huge folder cannot wrap round to a small count that
  // seems to fit.
  use.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, UINT32_MAX));
  return true;
}

bool MeasureSystemFiles(DisketteUse& use, std::string& source, std::string& error) {
  use = DisketteUse{};
  const char* dir = std::getenv("DERVANTO_SYSTEM_FILES");
  if (!dir || !*dir) {
    use.clusters = kSystemReserveClusters;
    use.root_entries = kSystemReserveEntries;
    source = "a reserve of " + std::to_string(kSystemReserveClusters * kClusterBytes) +
             " bytes and " + std::to_string(kSystemReserveEntries) +
             " root entries for the system files (DERVANTO_SYSTEM_FILES is not set)";
    return true;
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    error = std::string(dir) + " (DERVANTO_SYSTEM_FILES): " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::uintmax_t size = it->file_size(ec);
    // Leaves with ec still set; another increment would overwrite it before the test after the
    // loop.
    if (ec) break;
    use.clusters += static_cast<std::uint32_t>(ClustersFor(size));
    use.file_bytes += size;
    ++use.root_entries;
    ++use.files;
  }
  if (ec) {
    error = std::string(dir) + " (DERVANTO_SYSTEM_FILES): " + ec.message();
    return false;
  }
  source = "the system files of " + std::string(dir);
  return true;
}

bool CheckDisketteFit(int number, const std::string& directory, bool bootable, bool has_label,
                      std::string& error) {
  const std::string disk = "Disk " + std::to_string(number) + " Files: ";
  DisketteUse files;
  if (!MeasureDiskFiles(directory, files, error)) {
    error = PrefixEachLine(disk, error);
    return false;
  }
  std::uint64_t clusters = files.clusters;
  // A volume label is stored as a root directory entry. With a label and the fixed reserve, 224 -
  // 3 - 1 = 220 entries and 2847 - 280 = 2567 clusters remain for the disk's files.
  std::uint64_t entries = files.root_entries + (has_label ? 1 : 0);
  std::string with;
  if (bootable) {
    DisketteUse system;
    std::string source;
    if (!MeasureSystemFiles(system, source, error)) {
      error = disk + error;
      return false;
    }
    clusters += system.clusters;
    entries += system.root_entries;
    with = ", with " + source;
  }
  if (clusters > kDisketteClusters) {
    error = disk + "the files in " + directory + " need " +
            std::to_string(clusters * kClusterBytes) + " bytes on a diskette" + with +
            "; a formatted 1.44 Mb diskette holds " +
            std::to_string(kDisketteClusters * kClusterBytes) + kSpreadHint;
    return false;
  }
  if (entries > kRootEntries) {
    error = disk + "the files in " + directory + " need " + std::to_string(entries) +
            " entries in the root directory" + with + "; a 1.44 Mb diskette has " +
            std::to_string(kRootEntries) + kSpreadHint;
    return false;
  }
  return true;
}

}  // namespace pack
