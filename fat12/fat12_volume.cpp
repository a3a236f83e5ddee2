// FAT12 volumes in memory: the image's bytes, its FAT decoded, and the sectors each change
// touched. Nothing here reads or writes a file; fat12_file.cpp does that.
#include <algorithm>
#include <cstring>
#include <optional>

#include "bytes/little_endian.h"
#include "fat12/fat12.h"
#include "platform/page_buffer.h"
#include "platform/stamp_time.h"

namespace fat12 {
namespace {

// Builds, checks and edits a diskette image through three structures that must agree: the raw
// bytes, a decoded copy of the allocation table, and one dirty flag per sector. A write turns its
// path into packed 11-byte names, walks the directories from the root, claims clusters in the
// decoded table, then copies data and the directory entry into the image. Directory and data
// changes reach the bytes at once, but table changes stay in the decoded copy until TakeChanges
// encodes them. So after a change, the image is consistent only once TakeChanges has run. Space is
// checked before clusters are claimed.
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;
// A long-name entry sets the read-only, hidden, system and volume bits together, so it must be
// told apart from a real volume label by comparing the whole attribute byte.
constexpr std::uint8_t kAttrLongName = 0x0F;
constexpr std::uint8_t kEntryFree = 0xE5;
// A zero first byte ends the directory: scans stop there, so the entries after it must not hold
// anything in use. That is why new directory clusters are zeroed.
constexpr std::uint8_t kEntryEnd = 0x00;
constexpr std::size_t kEntryBytes = 32;
// Higher than any cluster number a volume of at most 2880 sectors can have, so the range test in
// Chain stops on it without a special case.
constexpr std::uint16_t kEndOfChain = 0xFFF;

using platform::Result;
using platform::ResultKind;

Result Fail(ResultKind kind, std::string message) {
  return platform::Failure(kind, std::move(message));
}

std::uint16_t Get16(const std::uint8_t* p) { return bytes::ReadLE16(p); }
std::uint32_t Get32(const std::uint8_t* p) { return bytes::ReadLE32(p); }
void Put16(std::uint8_t* p, std::uint32_t v) { bytes::WriteLittleEndian(p, v, 2); }
void Put32(std::uint8_t* p, std::uint32_t v) { bytes::WriteLittleEndian(p, v, 4); }

// DOS date and time words; dates outside 1980..2107 are clamped to the nearest end.
void DosDateTime(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
  // Year is counted from 1980 in the top 7 bits, then month and day; time keeps seconds halved.
  // For example, 15 March 2024 13:45:30 gives (44 << 9) | (3 << 5) | 15 = 0x586F and (13 << 11) |
  // (45 << 5) | 15 = 0x6DAF.
  std::tm tm{};
  // A time that cannot be converted is treated like one before 1980 and becomes 1 January 1980,
  // 00:00.
  if (!platform::LocalTime(when, tm) || tm.tm_year < 80) {
    date = (0 << 9) | (1 << 5) | 1;
    time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    // 29 is the halved seconds field, so the latest stamp reads 23:59:58.
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The layout a boot sector describes.
struct Layout {
  // The defaults are the geometry that WriteBootSector writes as literals, and MakeBlank relies on
  // the two agreeing. Change them together.
  std::uint32_t sectors_per_cluster = 1;
  std::uint32_t reserved = 1;
  std::uint32_t fats = 2;
  std::uint32_t root_entries = 224;
  std::uint32_t total_sectors = kSectors;
  std::uint32_t sectors_per_fat = 9;

  std::uint32_t RootStart() const { return reserved + fats * sectors_per_fat; }
  std::uint32_t RootSectors() const { return root_entries * kEntryBytes / kSectorBytes; }
  // With the defaults the root starts at sector 1 + 2 * 9 = 19 and takes 224 * 32 / 512 = 14
  // sectors, so data starts at sector 33.
  std::uint32_t DataStart() const { return RootStart() + RootSectors(); }
  // Needs DataStart() below total_sectors and a non-zero cluster size, or the unsigned subtraction
  // wraps or the division fails; Parse checks both first. The defaults give 2880 - 33 = 2847
  // clusters.
  std::uint32_t Clusters() const { return (total_sectors - DataStart()) / sectors_per_cluster; }
  std::uint32_t ClusterBytes() const { return sectors_per_cluster * kSectorBytes; }
  // Data clusters are numbered from 2, so the argument must be at least 2. With the defaults,
  // cluster 5 is at sector 33 + 3 = 36, byte 18,432.
  std::size_t ClusterOffset(std::uint32_t cluster) const {
    return (static_cast<std::size_t>(DataStart()) + (cluster - 2) * sectors_per_cluster) *
           kSectorBytes;
  }
};

// Our boot code: a short real-mode program that prints its message through the video
// BIOS, waits for a key and asks the BIOS to boot again.
constexpr std::uint8_t kBootCode[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 0x7C00
    0xFB,              // sti
    0xBE, 0x60, 0x7C,  // mov si, message (0x7C60)
    0xAC,              // next: lodsb
    0x08, 0xC0,        // or al, al
    0x74, 0x09,        // jz done
    0xB4, 0x0E,        // mov ah, 0x0E
    0xBB, 0x07, 0x00,  // mov bx, 7
    0xCD, 0x10,        // int 0x10
    0xEB, 0xF2,        // jmp next
    0x31, 0xC0,        // done: xor ax, ax
    0xCD, 0x16,        // int 0x16
    0xCD, 0x19,        // int 0x19
};
// The code is 34 bytes long and runs from 0x3E up to 0x60, exactly where the message begins. A
// longer program would be overwritten by the message unless kBootMessageOffset and the address
// loaded into SI move with it.
constexpr std::size_t kBootCodeOffset = 0x3E;
constexpr std::size_t kBootMessageOffset = 0x60;
constexpr char kPlainMessage[] =
    "\r\nThis diskette cannot start the computer.\r\n"
    "Remove it and press any key to restart.\r\n";
// Either message, with its closing zero, must end before byte 510, where the boot signature goes.
// The boot code prints until it meets that zero.
constexpr char kSystemMessage[] =
    "\r\nThis system diskette holds its files for installation.\r\n"
    "Start from the hard disk: remove it and press any key.\r\n";

std::string PaddedLabel(std::string_view label) {
  // "NO NAME" stands for an absent label; Label() knows this padded form and reports it as empty.
  std::string padded(label.empty() ? std::string_view("NO NAME") : label);
  for (char& c : padded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  padded.resize(11, ' ');
  return padded;
}

void WriteBootSector(std::uint8_t* boot, const FormatOptions& options, bool system) {
  std::memset(boot, 0, kSectorBytes);
  boot[0] = 0xEB;
  // A short jump counts from the byte after its own two, so 0x3E - 2 = 0x3C lands on offset 0x3E.
  // The jump skips over the fields that describe the layout.
  boot[1] = kBootCodeOffset - 2;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "DERVANTO", 8);
  Put16(boot + 11, kSectorBytes);
  boot[13] = 1;                // sectors per cluster
  Put16(boot + 14, 1);         // reserved sectors
  boot[16] = 2;                // FATs
  Put16(boot + 17, 224);       // root entries
  Put16(boot + 19, kSectors);  // sectors
  boot[21] = 0xF0;             // media: 3.5-inch 1.44 Mb
  Put16(boot + 22, 9);         // sectors per FAT
  Put16(boot + 24, 18);        // sectors per track
  Put16(boot + 26, 2);         // heads
  boot[36] = 0x00;             // BIOS drive number
  boot[38] = 0x29;             // extended boot signature
  Put32(boot + 39, options.serial);
  // These 11 bytes and the 8 of the type string fill offsets 43 to 61, right up to the boot code
  // at 62.
  std::memcpy(boot + 43, PaddedLabel(options.label).data(), 11);
  std::memcpy(boot + 54, "FAT12   ", 8);
  std::memcpy(boot + kBootCodeOffset, kBootCode, sizeof kBootCode);
  const char* message = system ? kSystemMessage : kPlainMessage;
  std::memcpy(boot + kBootMessageOffset, message, std::strlen(message) + 1);
  boot[510] = 0x55;
  boot[511] = 0xAA;
}

// Names a place to look for entries. The root has a fixed area and no cluster chain, so `cluster`
// matters only when `root` is false.
struct Directory {
  bool root = true;
  std::uint16_t cluster = 0;  // first cluster of a sub-directory
};

// The two start-up files of a system diskette: the first entries of its root directory.
bool IsStartupFile(const std::string& packed) {
  // Compares the packed form, so the caller's case does not matter: "io.sys" has already become
  // "IO      SYS".
  return packed == "IO      SYS" || packed == "IBMBIO  COM" || packed == "MSDOS   SYS" ||
         packed == "IBMDOS  COM";
}

class VolumeImpl final : public Volume {
 public:
  VolumeImpl(bool writable, platform::PageBuffer image, Layout layout)
      : writable_(writable),
        image_(std::move(image)),
        layout_(layout),
        dirty_(layout.total_sectors, false) {
    // Runs in the body because it needs image_ and layout_ in place. The layout must have passed
    // the checks in Parse or be the default one, as the decoding reads the table without bounds
    // checks.
    DecodeFat();
  }

  static std::unique_ptr<VolumeImpl> Parse(platform::PageBuffer image, bool writable,
                                           Result& failure);
  static std::unique_ptr<VolumeImpl> MakeBlank(const FormatOptions& options);

  std::uint64_t FreeBytes() const override {
    // Widened before multiplying so that the product is computed in 64 bits.
    return static_cast<std::uint64_t>(FreeClusters()) * layout_.ClusterBytes();
  }
  std::uint32_t FreeClusters() const override { return free_clusters_; }
  std::string Label() const override;

  Result MakeDirectory(std::string_view path) override;
  Result WriteFile(std::string_view path, std::span<const std::uint8_t> data,
                   std::time_t modified) override {
    return WriteEntry(path, data, modified, kAttrArchive);
  }
  Result WriteSystemFile(std::string_view name, std::span<const std::uint8_t> data,
                         std::time_t modified) override {
    // An invalid name packs to an empty string and so counts as an ordinary file here; WriteEntry
    // then judges the path itself.
    const std::uint8_t attributes = IsStartupFile(PackShortName(name))
                                        ? kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive
                                        : kAttrArchive;
    return WriteEntry(name, data, modified, attributes);
  }
  Result ReadFile(std::string_view path, std::vector<std::uint8_t>& data) const override;
  Result List(std::string_view directory, std::vector<DirectoryEntry>& entries) const override;

  bool Writable() const override { return writable_; }
  std::span<const std::uint8_t> Image() const override { return image_.Bytes(); }
  std::vector<SectorRun> TakeChanges(std::uint32_t join_gap) override;

 private:
  Result WriteEntry(std::string_view path, std::span<const std::uint8_t> data, std::time_t modified,
                    std::uint8_t attributes);
  void DecodeFat();
  void EncodeFat();
  // Offsets into the image are passed around rather than pointers; this turns one into an address
  // at the point of use.
  std::uint8_t* Entry(std::size_t offset) { return image_.data() + offset; }
  const std::uint8_t* Entry(std::size_t offset) const { return image_.data() + offset; }
  void MarkDirty(std::size_t offset, std::size_t bytes);

  std::vector<std::size_t> EntrySlots(const Directory& dir) const;
  std::vector<std::uint16_t> Chain(std::uint16_t first) const;
  std::optional<std::size_t> Find(const Directory& dir, const std::string& packed) const;
  Result Split(std::string_view path, std::vector<std::string>& names) const;
  Result Walk(const std::vector<std::string>& names, std::size_t count, Directory& dir) const;
  // Splits a file's path and walks to the directory that holds the file: `names` ends
  // with the file's packed name. Fails for a path that names no file, and for a directory
  // on the way that is missing or is a file.
  Result FindParent(std::string_view path, std::vector<std::string>& names, Directory& dir) const;
  // A free entry of the directory, extending a sub-directory by one cluster when it is
  // full. Fails with "full" before changing anything.
  Result FreeSlot(const Directory& dir, std::uint32_t clusters_reserved, std::size_t& slot);
  // Takes `count` free clusters, lowest first, and links them into a finished chain. False leaves
  // the table and the free count as they were; a count of zero succeeds with an empty chain.
  bool Allocate(std::uint32_t count, std::vector<std::uint16_t>& chain);
  void Release(std::uint16_t first);
  void FillEntry(std::size_t slot, const std::string& packed, std::uint8_t attributes,
                 std::uint16_t cluster, std::uint32_t size, std::time_t modified);

  bool writable_;
  platform::PageBuffer image_;
  Layout layout_;
  // Indexed by cluster number, two entries longer than the number of clusters because 0 and 1 are
  // reserved. It is the authority between calls to TakeChanges; the tables in the image may lag
  // behind it.
  std::vector<std::uint16_t> fat_;
  // Kept with the FAT, so that neither a free-space check nor an allocation scans it
  // whole for every file: the count of free clusters, and the lowest cluster that may be
  // free (every one below it is in use).
  std::uint32_t free_clusters_ = 0;
  std::size_t first_free_ = 2;
  std::vector<bool> dirty_;
  // Set whenever fat_ departs from the image, so that TakeChanges knows to encode it. Code that
  // edits fat_ without setting this would lose the edit.
  bool fat_changed_ = false;
};

void VolumeImpl::DecodeFat() {
  // Only the first copy of the table is read. EncodeFat later writes the decoded entries to every
  // copy.
  const std::uint8_t* fat = image_.data() + layout_.reserved * kSectorBytes;
  fat_.assign(layout_.Clusters() + 2, 0);
  for (std::size_t n = 0; n < fat_.size(); ++n) {
    // Two 12-bit entries share three bytes, so entry n begins at byte n * 3 / 2. Entry 2 is the
    // low 12 bits of the word at byte 3, and entry 3 the high 12 bits of the word at byte 4.
    const std::uint16_t pair = Get16(fat + n * 3 / 2);
    fat_[n] = (n & 1) ? pair >> 4 : pair & 0x0FFF;
  }
  // Counting starts at entry 2, since the two reserved entries are not clusters that can be given
  // out.
  free_clusters_ =
      static_cast<std::uint32_t>(std::count(fat_.begin() + 2, fat_.end(), std::uint16_t{0}));
  // Nothing lies below cluster 2, so this start value meets the rule for first_free_ without a
  // search.
  first_free_ = 2;
}

void VolumeImpl::EncodeFat() {
  for (std::uint32_t copy = 0; copy < layout_.fats; ++copy) {
    const std::size_t start = (layout_.reserved + copy * layout_.sectors_per_fat) * kSectorBytes;
    std::uint8_t* fat = image_.data() + start;
    for (std::size_t n = 0; n < fat_.size(); ++n) {
      std::uint8_t* p = fat + n * 3 / 2;
      if (n & 1) {
        // An odd entry shares its first byte with the entry before it, so that low half is kept.
        // Storing 0xABC puts 0xC in the high half of p[0] and 0xAB in p[1].
        p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (fat_[n] << 4));
        p[1] = static_cast<std::uint8_t>(fat_[n] >> 4);
      } else {
        p[0] = static_cast<std::uint8_t>(fat_[n]);
        // An even entry shares its second byte with the entry after it, whose low digit sits in
        // the high half and must survive. Storing 0xABC puts 0xBC in p[0] and 0xA in the low half
        // of p[1].
        p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (fat_[n] >> 8));
      }
    }
    // The whole copy is marked, not just the entries that differ, because fat_ does not record
    // which of them changed.
    MarkDirty(start, layout_.sectors_per_fat * kSectorBytes);
  }
}

void VolumeImpl::MarkDirty(std::size_t offset, std::size_t bytes) {
  // Without this, the last-byte sum below would step back before the range, and wrap round when
  // the offset is zero too.
  if (bytes == 0) return;
  // Both ends are rounded to sectors through the last byte touched: 100 bytes at offset 1000 end
  // at byte 1099 and mark sectors 1 and 2.
  for (std::size_t s = offset / kSectorBytes; s <= (offset + bytes - 1) / kSectorBytes; ++s) {
    dirty_[s] = true;
  }
}

// Lists the clusters of a chain in order. Starting from 0, as an empty file does, gives an empty
// list; a free, reserved or out-of-range link ends it, so each number returned is a valid index
// into fat_.
std::vector<std::uint16_t> VolumeImpl::Chain(std::uint16_t first) const {
  std::vector<std::uint16_t> chain;
  std::uint16_t cluster = first;
  // A damaged FAT may loop; a chain never has more links than there are clusters.
  while (cluster >= 2 && cluster < fat_.size() && chain.size() < fat_.size()) {
    chain.push_back(cluster);
    cluster = fat_[cluster];
  }
  return chain;
}

// Gives the image offset of each 32-byte slot, used or not, in directory order. Callers decide
// what a slot holds and where to stop.
std::vector<std::size_t> VolumeImpl::EntrySlots(const Directory& dir) const {
  // Sized first and filled in place: every file written looks through its directory and
  // the root several times.
  std::vector<std::size_t> slots;
  if (dir.root) {
    const std::size_t start = static_cast<std::size_t>(layout_.RootStart()) * kSectorBytes;
    slots.resize(layout_.root_entries);
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = start + i * kEntryBytes;
    return slots;
  }
  const std::vector<std::uint16_t> chain = Chain(dir.cluster);
  // With one 512-byte sector a cluster this is 16 entries.
  const std::size_t per_cluster = layout_.ClusterBytes() / kEntryBytes;
  slots.resize(chain.size() * per_cluster);
  std::size_t at = 0;
  for (const std::uint16_t cluster : chain) {
    const std::size_t start = layout_.ClusterOffset(cluster);
    for (std::size_t i = 0; i < per_cluster; ++i) slots[at++] = start + i * kEntryBytes;
  }
  return slots;
}

std::optional<std::size_t> VolumeImpl::Find(const Directory& dir, const std::string& packed) const {
  for (const std::size_t slot : EntrySlots(dir)) {
    const std::uint8_t* e = Entry(slot);
    if (e[0] == kEntryEnd) break;
    // A volume label is passed over, so a file may have the same 11 characters as the label
    // without being taken for it.
    if (e[0] == kEntryFree || e[11] == kAttrLongName || (e[11] & kAttrVolume)) continue;
    if (std::memcmp(e, packed.data(), 11) == 0) return slot;
  }
  return std::nullopt;
}

Result VolumeImpl::Split(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  std::size_t start = 0;
  // The bound includes path.size(), so a path ending in a separator gives one last empty part.
  // Empty parts are skipped: "docs//a.txt" gives "DOCS       " and "A       TXT", and an empty
  // path or "/" gives no names, which means the root.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      const std::string packed = PackShortName(part);
      if (packed.empty()) {
        return Fail(ResultKind::kInvalid,
                    std::string(path) + ": \"" + std::string(part) + "\" is not a valid 8.3 name");
      }
      names.push_back(packed);
    }
    start = end + 1;
  }
  return {};
}

// Follows the first `count` names down from the root; zero leaves `dir` at the root. Its messages
// lack the path, which callers put in front.
Result VolumeImpl::Walk(const std::vector<std::string>& names, std::size_t count,
                        Directory& dir) const {
  dir = Directory{};
  for (std::size_t i = 0; i < count; ++i) {
    const auto slot = Find(dir, names[i]);
    if (!slot) return Fail(ResultKind::kNotFound, "directory not found");
    if (!(Entry(*slot)[11] & kAttrDirectory)) return Fail(ResultKind::kOther, "not a directory");
    dir = Directory{false, Get16(Entry(*slot) + 26)};
  }
  return {};
}

Result VolumeImpl::FindParent(std::string_view path, std::vector<std::string>& names,
                              Directory& dir) const {
  if (Result r = Split(path, names); !r.Ok()) return r;
  const std::string where(path);
  // Also guards the size() - 1 below, which would wrap for an empty list.
  if (names.empty()) return Fail(ResultKind::kOther, where + ": not a file name");
  if (Result r = Walk(names, names.size() - 1, dir); !r.Ok()) {
    r.message = where + ": " + r.message;
    return r;
  }
  return {};
}

bool VolumeImpl::Allocate(std::uint32_t count, std::vector<std::uint16_t>& chain) {
  chain.clear();
  if (free_clusters_ < count) return false;
  chain.reserve(count);
  // Starting at first_free_ is enough because no lower cluster is free. If 2, 3 and 5 are free and
  // three are wanted, the chain is 2 to 3 to 5 and first_free_ becomes 6.
  for (std::size_t c = first_free_; c < fat_.size() && chain.size() < count; ++c) {
    if (fat_[c] == 0) chain.push_back(static_cast<std::uint16_t>(c));
  }
  // Reached only when the count and the table disagree; giving up here still changes nothing, as
  // the links are written below.
  if (chain.size() < count) {
    chain.clear();
    return false;
  }
  free_clusters_ -= count;
  // The clusters up to the last one taken are now all in use, so the next search can begin after
  // it.
  if (count > 0) first_free_ = chain.back() + std::size_t{1};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    fat_[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEndOfChain;
  }
  fat_changed_ = fat_changed_ || count > 0;
  return true;
}

void VolumeImpl::Release(std::uint16_t first) {
  // Chain returns a finished list, so clearing the links in this loop does not cut the walk short.
  // A first cluster of 0 frees nothing.
  for (const std::uint16_t cluster : Chain(first)) {
    // A damaged chain may pass a free cluster, or the same one twice.
    if (fat_[cluster] != 0) ++free_clusters_;
    fat_[cluster] = 0;
    // Lowered whenever an earlier cluster comes free, or Allocate would start past it and miss it.
    first_free_ = std::min<std::size_t>(first_free_, cluster);
  }
  fat_changed_ = true;
}

Result VolumeImpl::FreeSlot(const Directory& dir, std::uint32_t clusters_reserved,
                            std::size_t& slot) {
  for (const std::size_t candidate : EntrySlots(dir)) {
    const std::uint8_t first = Entry(candidate)[0];
    if (first == kEntryEnd || first == kEntryFree) {
      slot = candidate;
      return {};
    }
  }
  if (dir.root) return Fail(ResultKind::kFull, "the root directory is full");
  // `clusters_reserved` is what the caller will allocate next, and the directory itself needs one
  // more. With 3 clusters free, a 3-cluster file going into a full sub-directory is refused here,
  // before either is touched.
  if (FreeClusters() < clusters_reserved + 1)
    return Fail(ResultKind::kFull, "the diskette is full");
  const std::vector<std::uint16_t> chain = Chain(dir.cluster);
  if (chain.empty()) return Fail(ResultKind::kOther, "the directory's clusters are damaged");
  std::vector<std::uint16_t> added;
  Allocate(1, added);
  // Allocate has already marked the new cluster as the end of a chain, so linking the old last
  // cluster to it completes the longer directory.
  fat_[chain.back()] = added[0];
  const std::size_t start = layout_.ClusterOffset(added[0]);
  // Old file data left here would be read as entries. Zeros make the slots after the new one read
  // as the end of the directory.
  std::memset(image_.data() + start, 0, layout_.ClusterBytes());
  MarkDirty(start, layout_.ClusterBytes());
  slot = start;
  return {};
}

void VolumeImpl::FillEntry(std::size_t slot, const std::string& packed, std::uint8_t attributes,
                           std::uint16_t cluster, std::uint32_t size, std::time_t modified) {
  // Overwrites the slot whole, so nothing of an earlier entry remains. `packed` must hold at least
  // 11 characters. The numbers after the name sit at fixed offsets: attributes at 11, first
  // cluster at 26, size at 28.
  std::uint8_t* e = Entry(slot);
  std::memset(e, 0, kEntryBytes);
  std::memcpy(e, packed.data(), 11);
  e[11] = attributes;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  DosDateTime(modified, date, time);
  Put16(e + 14, time);  // created
  Put16(e + 16, date);
  Put16(e + 18, date);  // last access
  Put16(e + 22, time);  // modified
  Put16(e + 24, date);
  Put16(e + 26, cluster);
  Put32(e + 28, size);
  MarkDirty(slot, kEntryBytes);
}

std::string VolumeImpl::Label() const {
  std::string label;
  // The root directory's label wins over the boot sector's, which is consulted only when the root
  // has none.
  for (const std::size_t slot : EntrySlots(Directory{})) {
    const std::uint8_t* e = Entry(slot);
    if (e[0] == kEntryEnd) break;
    if (e[0] != kEntryFree && e[11] != kAttrLongName && (e[11] & kAttrVolume)) {
      label.assign(reinterpret_cast<const char*>(e), 11);
      break;
    }
  }
  if (label.empty()) {
    label.assign(reinterpret_cast<const char*>(image_.data() + 43), 11);
    // The label field in the boot sector exists only when the extended signature 0x29 is present;
    // without it those bytes mean something else.
    if (image_.data()[38] != 0x29 || label == "NO NAME    ") label.clear();
  }
  while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
  return label;
}

// Creates each missing directory along the path, not just the last. Names that exist are entered,
// and a path with no names succeeds without a change.
Result VolumeImpl::MakeDirectory(std::string_view path) {
  std::vector<std::string> names;
  if (Result r = Split(path, names); !r.Ok()) return r;
  Directory dir;
  for (const std::string& name : names) {
    if (const auto slot = Find(dir, name)) {
      if (!(Entry(*slot)[11] & kAttrDirectory)) {
        return Fail(ResultKind::kOther, std::string(path) + ": a file of that name exists");
      }
      dir = Directory{false, Get16(Entry(*slot) + 26)};
      continue;
    }
    // The new directory's own cluster is reserved before the parent may grow.
    if (FreeClusters() < 1)
      return Fail(ResultKind::kFull, std::string(path) + ": the diskette is full");
    std::size_t slot = 0;
    // Passing 1 keeps a cluster for the new directory if the parent has to grow. With one cluster
    // free and a full sub-directory as parent, two are needed and the call fails unchanged.
    if (Result r = FreeSlot(dir, 1, slot); !r.Ok()) {
      r.message = std::string(path) + ": " + r.message;
      return r;
    }
    std::vector<std::uint16_t> chain;
    Allocate(1, chain);
    const std::time_t now = platform::StampTime();
    const std::size_t start = layout_.ClusterOffset(chain[0]);
    // Cleared before the two entries are written, so that the third slot reads as the end of the
    // new directory.
    std::memset(image_.data() + start, 0, layout_.ClusterBytes());
    FillEntry(start, ".          ", kAttrDirectory, chain[0], 0, now);
    // FAT records the root as cluster 0 in a ".." entry, since the root has no cluster of its own.
    FillEntry(start + kEntryBytes, "..         ", kAttrDirectory, dir.root ? 0 : dir.cluster, 0,
              now);
    MarkDirty(start, layout_.ClusterBytes());
    // The parent's entry is written once the new directory is complete; the loop then continues
    // inside it.
    FillEntry(slot, name, kAttrDirectory, chain[0], 0, now);
    dir = Directory{false, chain[0]};
  }
  return {};
}

Result VolumeImpl::WriteEntry(std::string_view path, std::span<const std::uint8_t> data,
                              std::time_t modified, std::uint8_t attributes) {
  const std::string where(path);
  if (!writable_)
    return Fail(ResultKind::kWriteProtected, where + ": the volume is open for reading only");
  std::vector<std::string> names;
  Directory dir;
  if (Result r = FindParent(path, names, dir); !r.Ok()) return r;
  // Compared in 64 bits, so that an oversized file is refused before its cluster count and size
  // are narrowed to 32 bits.
  if (data.size() > layout_.Clusters() * static_cast<std::uint64_t>(layout_.ClusterBytes())) {
    return Fail(ResultKind::kFull, where + ": the diskette is full");
  }
  // Rounds up to whole clusters: 1000 bytes need (1000 + 511) / 512 = 2, and an empty file needs
  // none.
  const std::uint32_t needed = static_cast<std::uint32_t>(
      (data.size() + layout_.ClusterBytes() - 1) / layout_.ClusterBytes());
  const auto existing = Find(dir, names.back());
  std::uint32_t reusable = 0;
  if (existing) {
    if (Entry(*existing)[11] & kAttrDirectory) {
      return Fail(ResultKind::kOther, where + ": a directory of that name exists");
    }
    // The old file's clusters will be released first, so they count as available. With 2 free and
    // 3 in the old file, a replacement of 5 clusters fits.
    reusable = static_cast<std::uint32_t>(Chain(Get16(Entry(*existing) + 26)).size());
  }
  // Everything the file needs is counted before anything changes, so a full diskette
  // leaves no part of the file behind.
  if (FreeClusters() + reusable < needed) {
    return Fail(ResultKind::kFull, where + ": the diskette is full");
  }
  std::size_t slot = 0;
  if (existing) {
    slot = *existing;
    // The entry keeps its slot and only its clusters go back, so replacing a file never needs room
    // in the directory.
    Release(Get16(Entry(slot) + 26));
  } else if (Result r = FreeSlot(dir, needed, slot); !r.Ok()) {
    r.message = where + ": " + r.message;
    return r;
  }
  std::vector<std::uint16_t> chain;
  Allocate(needed, chain);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::size_t start = layout_.ClusterOffset(chain[i]);
    const std::size_t from = i * layout_.ClusterBytes();
    // The last piece may be short, and the rest of its cluster is zeroed to leave no old bytes
    // there. For 1000 bytes the second cluster gets 488 bytes of data and 24 zeros.
    const std::size_t bytes = std::min<std::size_t>(layout_.ClusterBytes(), data.size() - from);
    std::memcpy(image_.data() + start, data.data() + from, bytes);
    std::memset(image_.data() + start + bytes, 0, layout_.ClusterBytes() - bytes);
    MarkDirty(start, layout_.ClusterBytes());
  }
  // A file with no data has no chain, which the entry shows as first cluster 0.
  FillEntry(slot, names.back(), attributes, chain.empty() ? 0 : chain[0],
            static_cast<std::uint32_t>(data.size()), modified);
  return {};
}

Result VolumeImpl::ReadFile(std::string_view path, std::vector<std::uint8_t>& data) const {
  const std::string where(path);
  std::vector<std::string> names;
  Directory dir;
  if (Result r = FindParent(path, names, dir); !r.Ok()) return r;
  const auto slot = Find(dir, names.back());
  if (!slot) return Fail(ResultKind::kNotFound, where + ": file not found");
  const std::uint8_t* e = Entry(*slot);
  if (e[11] & kAttrDirectory) return Fail(ResultKind::kOther, where + ": is a directory");
  const std::uint32_t size = Get32(e + 28);
  const std::vector<std::uint16_t> chain = Chain(Get16(e + 26));
  // Checked before `data` is touched, so a failed read leaves the caller's bytes alone. A chain
  // longer than the size needs is accepted, and the surplus is not read.
  if (static_cast<std::uint64_t>(chain.size()) * layout_.ClusterBytes() < size) {
    return Fail(ResultKind::kOther, where + ": the file's clusters are damaged");
  }
  data.clear();
  data.reserve(size);
  for (const std::uint16_t cluster : chain) {
    const std::size_t start = layout_.ClusterOffset(cluster);
    // Takes full clusters until fewer bytes remain: a 1000-byte file copies 512, then 488.
    const std::size_t bytes = std::min<std::size_t>(layout_.ClusterBytes(), size - data.size());
    data.insert(data.end(), image_.data() + start, image_.data() + start + bytes);
    if (data.size() == size) break;
  }
  return {};
}

// An empty path lists the root. `entries` is replaced only after the path has been resolved, so a
// failure leaves it as it was.
Result VolumeImpl::List(std::string_view directory, std::vector<DirectoryEntry>& entries) const {
  const std::string where(directory);
  std::vector<std::string> names;
  if (Result r = Split(directory, names); !r.Ok()) return r;
  Directory dir;
  if (Result r = Walk(names, names.size(), dir); !r.Ok()) {
    r.message = where + ": " + r.message;
    return r;
  }
  entries.clear();
  for (const std::size_t slot : EntrySlots(dir)) {
    const std::uint8_t* e = Entry(slot);
    if (e[0] == kEntryEnd) break;
    // The test for a leading dot leaves out the "." and ".." entries of a sub-directory.
    if (e[0] == kEntryFree || e[0] == '.' || e[11] == kAttrLongName || (e[11] & kAttrVolume)) {
      continue;
    }
    const std::string packed(reinterpret_cast<const char*>(e), 11);
    // Undoes the padding. In "README  TXT" the last base character is at 5, giving 6 characters;
    // the last of all is at 10, giving an extension of 10 - 7 = 3.
    std::string name = packed.substr(0, packed.find_last_not_of(' ', 7) + 1);
    const std::size_t last = packed.find_last_not_of(' ');
    if (last >= 8) name += "." + packed.substr(8, last - 7);
    // A name that really starts with byte 0xE5 is stored with 0x05, because 0xE5 there marks a
    // free entry.
    if (!name.empty() && name[0] == 0x05) name[0] = static_cast<char>(0xE5);
    entries.push_back({name, (e[11] & kAttrDirectory) != 0, Get32(e + 28)});
  }
  return {};
}

std::unique_ptr<VolumeImpl> VolumeImpl::Parse(platform::PageBuffer image, bool writable,
                                              Result& failure) {
  // A full-size image is required even when the boot sector describes a smaller volume. This also
  // keeps the boot sector reads below within the buffer.
  if (image.size() < kImageBytes) {
    failure = Fail(ResultKind::kInvalid, "the diskette is not formatted");
    return nullptr;
  }
  image.Shrink(kImageBytes);
  const std::uint8_t* boot = image.data();
  Layout layout;
  layout.sectors_per_cluster = boot[13];
  layout.reserved = Get16(boot + 14);
  layout.fats = boot[16];
  layout.root_entries = Get16(boot + 17);
  // The 16-bit count is zero when the sector total is held in the 32-bit field instead.
  layout.total_sectors = Get16(boot + 19) ? Get16(boot + 19) : Get32(boot + 32);
  layout.sectors_per_fat = Get16(boot + 22);
  const std::uint32_t spc = layout.sectors_per_cluster;
  // These limits are what the other methods rely on instead of checking bounds: the sector total
  // keeps offsets inside the image, and root entries must fill whole sectors, that is, come in
  // multiples of 16.
  const bool sane = Get16(boot + 11) == kSectorBytes && spc != 0 && (spc & (spc - 1)) == 0 &&
                    layout.reserved >= 1 && layout.fats >= 1 && layout.fats <= 2 &&
                    layout.root_entries != 0 &&
                    layout.root_entries * kEntryBytes % kSectorBytes == 0 &&
                    layout.total_sectors <= kSectors && layout.DataStart() < layout.total_sectors;
  // `sane` is tested first because Clusters() divides by the cluster size and subtracts
  // DataStart(). FAT12 has fewer than 4085 clusters. The second test makes the table long enough
  // for its last entry: 2849 entries need 4274 bytes, and 9 sectors hold 4608.
  if (!sane || layout.Clusters() >= 4085 ||
      (layout.Clusters() + 2) * 3 / 2 + 1 > layout.sectors_per_fat * kSectorBytes) {
    failure = Fail(ResultKind::kInvalid, "not a FAT12 diskette (the diskette is not formatted)");
    return nullptr;
  }
  return std::make_unique<VolumeImpl>(writable, std::move(image), layout);
}

std::unique_ptr<VolumeImpl> VolumeImpl::MakeBlank(const FormatOptions& options) {
  // Only the system area and the files written are ever touched: the rest of the image
  // stays pages the system never has to make.
  platform::PageBuffer image =
      platform::PageBuffer::Zeroed(kImageBytes, platform::PageBuffer::Use::kSparse);
  if (image.size() != kImageBytes) return nullptr;
  WriteBootSector(image.data(), options, !options.system_files_dir.empty());
  // FAT entries 0 and 1: the media byte and an end-of-chain mark, in both copies.
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    // The copies start at sectors 1 and 10. This must come before the volume is constructed,
    // because the constructor decodes these bytes and EncodeFat writes them back: F0 FF FF gives
    // 0xFF0 and 0xFFF.
    std::uint8_t* fat = image.data() + (1 + copy * 9) * kSectorBytes;
    fat[0] = 0xF0;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  auto volume = std::make_unique<VolumeImpl>(true, std::move(image), Layout{});
  if (!options.label.empty()) {
    // The label is the root directory's first entry as well as in the boot sector.
    const std::size_t slot = static_cast<std::size_t>(volume->layout_.RootStart()) * kSectorBytes;
    volume->FillEntry(slot, PaddedLabel(options.label), kAttrVolume, 0, 0, platform::StampTime());
  }
  // Everything a format writes, even on a quick format: boot sector, FATs, root directory.
  volume->fat_changed_ = true;
  // Marks sectors 0 to 32, including zeroed ones with nothing in them, so that the tables and root
  // entries of an earlier format get overwritten.
  volume->MarkDirty(0, static_cast<std::size_t>(volume->layout_.DataStart()) * kSectorBytes);
  return volume;
}

std::vector<SectorRun> VolumeImpl::TakeChanges(std::uint32_t join_gap) {
  // Must precede the scan below: encoding updates the image and marks the table sectors, which
  // would otherwise be missing from the runs.
  if (fat_changed_) EncodeFat();
  fat_changed_ = false;
  std::vector<SectorRun> runs;
  for (std::uint32_t s = 0; s < dirty_.size(); ++s) {
    if (!dirty_[s]) continue;
    // The gap is counted from the end of the last run. With sectors 0, 3 and 9 changed and a
    // join_gap of 2, sector 3 is 2 past the first run and joins it, while 9 is 5 past: the runs
    // are {0, 4} and {9, 1}.
    if (!runs.empty() && s - (runs.back().first + runs.back().count) <= join_gap) {
      runs.back().count = s + 1 - runs.back().first;
    } else {
      runs.push_back({s, 1});
    }
  }
  // Each change is handed over once; a second call with nothing new in between returns no runs.
  std::fill(dirty_.begin(), dirty_.end(), false);
  return runs;
}

}  // namespace

std::unique_ptr<Volume> Volume::FromImage(std::vector<std::uint8_t> image, bool writable,
                                          Result& failure) {
  // Only the first 1.44 Mb count.
  const std::size_t size = std::min<std::size_t>(image.size(), kImageBytes);
  platform::PageBuffer bytes =
      platform::PageBuffer::Zeroed(size, platform::PageBuffer::Use::kFilledWhole);
  if (bytes.size() != size) {
    failure = Fail(ResultKind::kNoMemory, "out of memory for the diskette's image");
    return nullptr;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(bytes.data(), image.data(), size);
  return VolumeImpl::Parse(std::move(bytes), writable, failure);
}

std::unique_ptr<Volume> Volume::FromPageBuffer(platform::PageBuffer image, bool writable,
                                               Result& failure) {
  // Unlike FromImage, this moves the buffer along instead of copying the bytes; Parse checks its
  // size and cuts it to 1.44 Mb.
  return VolumeImpl::Parse(std::move(image), writable, failure);
}

std::unique_ptr<Volume> Volume::Blank(const FormatOptions& options) {
  return VolumeImpl::MakeBlank(options);
}

}  // namespace fat12
