/*
 * Reads a folder into a sorted list of entries and packs such a list onto successive diskettes.
 * ReadTree has the folder checked by MeasureDiskFiles, then walks it recursively; SplitTree turns
 * a list into indexed nodes and gives the root's children to a Splitter in order. The Splitter
 * fills one current diskette and moves it to the caller's list when it starts the next, so the
 * length of that list is also the index of the diskette being filled. Finished diskettes are not
 * gone back to, and Finish must follow the last Place to hand over the open one.
 */
#include "tools/pack/tree_split.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "tools/pack/diskette_fit.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

bool ReadDirectory(const fs::path& root, const fs::path& dir, std::vector<TreeEntry>& entries,
                   std::string& error) {
  std::error_code ec;
  std::vector<fs::directory_entry> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    found.push_back(*it);
  if (ec) {
    error = dir.string() + ": the folder cannot be read: " + ec.message();
    return false;
  }
  // Directory iteration has no set order, so sorting by name lets the same folder give the same
  // split again.
  std::sort(found.begin(), found.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename().string() < b.path().filename().string();
            });
  for (const fs::directory_entry& e : found) {
    const bool directory = e.is_directory(ec);
    const std::uint64_t size = directory || ec ? 0 : e.file_size(ec);
    if (ec) {
      error = e.path().string() + ": " + ec.message();
      return false;
    }
    // Pushed before the recursion, so a directory precedes its contents.
    entries.push_back({e.path().lexically_relative(root).generic_string(), directory, size});
    if (directory && !ReadDirectory(root, e.path(), entries, error)) return false;
  }
  return true;
}

// A file or directory whose children are indexes into the node vector; these stay valid when the
// vector grows, as references would not.
struct Node {
  std::string path;
  bool directory = true;
  std::uint64_t size = 0;
  std::vector<std::size_t> children;
};

// The entries as a tree below node 0 (the root), each directory's children in the order
// given; a parent that is not listed is made.
std::vector<Node> BuildNodes(std::span<const TreeEntry> tree) {
  std::vector<Node> nodes(1);
  std::map<std::string, std::size_t, std::less<>> index;
  auto node_of = [&](auto& self, const std::string& path) -> std::size_t {
    if (path.empty()) return 0;
    if (const auto found = index.find(path); found != index.end()) return found->second;
    const std::size_t slash = path.rfind('/');
    const std::size_t parent =
        self(self, slash == std::string::npos ? std::string() : path.substr(0, slash));
    // Taken for a directory until its own entry, if one comes, sets kind and size: A/B.TXT listed
    // alone makes A, then A/B.TXT.
    nodes.push_back({path, true, 0, {}});
    const std::size_t made = nodes.size() - 1;
    nodes[parent].children.push_back(made);
    index.emplace(path, made);
    return made;
  };
  for (const TreeEntry& entry : tree) {
    const std::size_t n = node_of(node_of, entry.path);
    nodes[n].directory = entry.directory;
    nodes[n].size = entry.size;
  }
  return nodes;
}

class Splitter {
 public:
  Splitter(const std::vector<Node>& nodes, std::span<const DiskReserve> reserves,
           std::vector<DiskShare>& shares)
      : nodes_(nodes), reserves_(reserves), shares_(shares), current_(NewShare(0)) {}

  // Tries the current diskette, then a fresh one, and only then splits a directory by calling
  // itself for each child. With placed_ at zero the current diskette holds nothing of the tree
  // yet, so no next one is tried.
  bool Place(const Node& node, std::string& error) {
    if (FitsWhole(current_, node)) {
      AddWhole(current_, node);
      ++placed_;
      return true;
    }
    // What does not fit the rest of this diskette goes whole onto the next one if it can.
    if (placed_ > 0) {
      // The current diskette has index shares_.size(), so the next one and its reserve are one
      // further.
      DiskShare next = NewShare(shares_.size() + 1);
      if (FitsWhole(next, node)) {
        StartNext(std::move(next));
        AddWhole(current_, node);
        ++placed_;
        return true;
      }
    }
    if (!node.directory) {
      error = node.path + ": " + std::to_string(node.size) +
              " bytes, larger than a diskette holds (" +
              std::to_string(NewShare(shares_.size()).room.free_bytes()) +
              " bytes on an empty formatted 1.44 Mb diskette of this set); a file cannot be "
              "spread over two diskettes";
      return false;
    }
    // A directory larger than a diskette: its contents fill this one and the next ones,
    // the directory made again on each of them.
    DisketteRoom trial = current_.room;
    // Only the directory itself is tried here, on a copy; its contents are placed one by one
    // below.
    trial.AddDirectory(node.path);
    if (!trial.Fits()) StartNext(NewShare(shares_.size() + 1));
    AddDirectory(current_, node.path);
    ++placed_;
    for (const std::size_t child : node.children)
      if (!Place(nodes_[child], error)) return false;
    return true;
  }

  void Finish() {
    // An empty tree gives no diskettes at all.
    if (placed_ > 0) shares_.push_back(std::move(current_));
  }

 private:
  using DisketteRoom = payload::DisketteRoom;

  DiskShare NewShare(std::size_t index) const {
    DiskReserve reserve;
    // With two reserves, index 5 is held to 1 and takes the last; with none, the reserve stays
    // zero.
    if (!reserves_.empty()) reserve = reserves_[std::min(index, reserves_.size() - 1)];
    DiskShare share;
    share.room = DisketteRoom(reserve.clusters, reserve.root_entries);
    return share;
  }

  void StartNext(DiskShare next) {
    shares_.push_back(std::move(current_));
    current_ = std::move(next);
    placed_ = 0;
  }

  void AddToRoom(DisketteRoom& room, const Node& node) const {
    if (!node.directory) {
      room.AddFile(node.path, node.size);
      return;
    }
    room.AddDirectory(node.path);
    for (const std::size_t child : node.children) AddToRoom(room, nodes_[child]);
  }

  bool FitsWhole(const DiskShare& share, const Node& node) const {
    // Counted on a copy, so a failed try leaves the share unchanged.
    DisketteRoom room = share.room;
    AddToRoom(room, node);
    return room.Fits();
  }

  // The directory and those above it that the diskette does not hold yet.
  static void AddDirectory(DiskShare& share, const std::string& path) {
    // Ends the climb at the first directory already held: with A present, A/B/C records A/B, then
    // A/B/C.
    if (share.room.HasDirectory(path)) return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) AddDirectory(share, path.substr(0, slash));
    share.room.AddDirectory(path);
    share.paths.push_back(path);
  }

  void AddWhole(DiskShare& share, const Node& node) const {
    if (!node.directory) {
      // The file may land on a diskette that lacks its directory, which is then made first.
      const std::size_t slash = node.path.rfind('/');
      if (slash != std::string::npos) AddDirectory(share, node.path.substr(0, slash));
      share.room.AddFile(node.path, node.size);
      share.paths.push_back(node.path);
      return;
    }
    AddDirectory(share, node.path);
    for (const std::size_t child : node.children) AddWhole(share, nodes_[child]);
  }

  const std::vector<Node>& nodes_;
  std::span<const DiskReserve> reserves_;
  std::vector<DiskShare>& shares_;
  // Declared after reserves_, which NewShare reads while this member is initialised.
  DiskShare current_;
  std::size_t placed_ = 0;  // entries of the tree placed on the current diskette
};

}  // namespace

bool ReadTree(const std::string& root, std::vector<TreeEntry>& entries, std::string& error) {
  entries.clear();
  // The checks of a disk's own files first: names, links, depth.
  DisketteUse ignored;
  if (!MeasureDiskFiles(root, ignored, error)) return false;
  return ReadDirectory(root, root, entries, error);
}

bool SplitTree(std::span<const TreeEntry> tree, std::span<const DiskReserve> reserves,
               std::vector<DiskShare>& shares, std::string& error) {
  // Must start empty, since its size serves as the diskette index.
  shares.clear();
  const std::vector<Node> nodes = BuildNodes(tree);
  Splitter splitter(nodes, reserves, shares);
  for (const std::size_t child : nodes[0].children)
    if (!splitter.Place(nodes[child], error)) return false;
  splitter.Finish();
  return true;
}

}  // namespace pack
