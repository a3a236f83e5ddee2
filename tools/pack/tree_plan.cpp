/*
 * Shares the files of the description's tree among the disks marked from_tree. SpreadTree first
 * finds what each of these disks must keep free, then reads the tree, splits it and compares the
 * number of shares with the number of disks. Only when they agree are the paths handed out.
 */
#include "tools/pack/tree_plan.h"

#include "records/records.h"
#include "tools/pack/diskette_fit.h"

namespace pack {

// A volume label takes an entry in the root directory but no clusters, so a disk that is not
// bootable needs at most that one entry. The system files of a bootable disk add their own entries
// and clusters.
bool ReserveOf(const DiskDescription& disk, DiskReserve& reserve, std::string& error) {
  reserve = DiskReserve{};
  if (!records::FieldText(disk.record.Label).empty()) reserve.root_entries = 1;
  if (!records::Bootable(disk.record)) return true;
  DisketteUse system;
  std::string source;
  if (!MeasureSystemFiles(system, source, error)) return false;
  reserve.clusters = system.clusters;
  reserve.root_entries += system.root_entries;
  return true;
}

std::string DescribeShare(int number, const std::string& file_name, const DiskShare& share) {
  const payload::DisketteRoom& room = share.room;
  return "disk " + std::to_string(number) + (file_name.empty() ? "" : " (" + file_name + ")") +
         ": " + std::to_string(room.files()) + " files, " + std::to_string(room.used_bytes()) +
         " bytes used, " + std::to_string(room.free_bytes()) + " bytes free";
}

// `shares` must already have a place for each disk of the description, as it is written by index.
// On failure it stays unchanged, though `notes` may have grown. `notes` may be null.
bool SpreadTree(const Description& description, std::vector<std::vector<std::string>>& shares,
                std::vector<std::string>* notes, std::string& error) {
  if (description.tree.empty()) return true;
  const std::string where =
      description.path + ":" + std::to_string(description.LineOf("Tree")) + ": Tree: ";
  // disks, reserves and later plan run in parallel: entry k of each belongs to the k-th disk that
  // takes the tree, and disks[k] leads back to its place in the description.
  std::vector<std::size_t> disks;  // the disks that take the tree, in order
  std::vector<DiskReserve> reserves;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    if (!description.disks[i].from_tree) continue;
    DiskReserve reserve;
    if (!ReserveOf(description.disks[i], reserve, error)) {
      error = where + error;
      return false;
    }
    disks.push_back(i);
    reserves.push_back(reserve);
  }
  std::vector<TreeEntry> entries;
  if (!ReadTree(description.tree, entries, error)) {
    // The error may have several lines, and each gets the place in the description.
    error = PrefixEachLine(where, error);
    return false;
  }
  std::vector<DiskShare> plan;
  if (!SplitTree(entries, reserves, plan, error)) {
    error = where + description.tree + "/" + error;
    return false;
  }
  if (plan.empty()) {
    error = where + description.tree + ": holds no files";
    return false;
  }
  // The plan is noted whether or not it matches the disks given: it says what to change.
  for (std::size_t k = 0; k < plan.size() && notes != nullptr; ++k) {
    const bool given = k < disks.size();
    // Shares beyond the given disks are numbered as if added at the end. With three disks, of
    // which the second and third take the tree, and four shares, the numbers are 2, 3, 4 and 5.
    const int number =
        static_cast<int>(given ? disks[k] : description.disks.size() + k - disks.size()) + 1;
    notes->push_back(DescribeShare(
        number,
        given ? std::string(records::FieldText(description.disks[disks[k]].record.FileName)) : "",
        plan[k]));
  }
  if (plan.size() != disks.size()) {
    // The sizes are unsigned, so each difference is taken only where it is positive. Here exactly
    // one of the two is not zero, and it chooses the advice.
    const std::size_t more = plan.size() > disks.size() ? plan.size() - disks.size() : 0;
    const std::size_t fewer = disks.size() > plan.size() ? disks.size() - plan.size() : 0;
    error = where + description.tree + " fills " + std::to_string(plan.size()) +
            " diskette(s) and " + std::to_string(disks.size()) +
            " [[Disk]] table(s) without Files or Payload take it: " +
            (more ? "add " + std::to_string(more) + " [[Disk]] table(s) for the rest"
                  : "remove the last " + std::to_string(fewer) + ", which would stay empty") +
            " (quenby-pack init writes one per diskette)";
    return false;
  }
  // The paths are moved out of the plan, so this must come after the notes, which still read the
  // shares.
  for (std::size_t k = 0; k < plan.size(); ++k) shares[disks[k]] = std::move(plan[k].paths);
  return true;
}

}  // namespace pack
