#include "tools/sfx/case_matched_names.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bytes/ascii.h"

namespace sfx {

// One directory of the destination: the names it held when first looked at and those the
// entries have chosen since, by their upper-case form. A name is walked one component at
// a time, one look-up each, so it costs its own length however deep it goes.
struct CaseMatchedNames::Directory {
  struct Name {
    std::string spelling;             // the smallest of the existing ones, or the first entry's
    std::vector<std::string> others;  // further existing spellings (rare)
    bool existed = false;             // in the destination before the extraction
    std::unique_ptr<Directory> child;
  };
  bool read = false;  // its existing names are known
  std::unordered_map<std::string, Name> names;
};

CaseMatchedNames::CaseMatchedNames(const platform::DirectoryHandle& root)
    : root_(root), top_(std::make_unique<Directory>()) {}

// Taken apart one directory at a time: a tree as deep as its names must not take as many
// nested destructor calls.
CaseMatchedNames::~CaseMatchedNames() {
  std::vector<std::unique_ptr<Directory>> pending;
  pending.push_back(std::move(top_));
  while (!pending.empty()) {
    std::unique_ptr<Directory> directory = std::move(pending.back());
    pending.pop_back();
    for (auto& [upper, name] : directory->names) {
      if (name.child) pending.push_back(std::move(name.child));
    }
  }
}

void CaseMatchedNames::ReadNames(Directory& directory, const std::string& path) const {
  directory.read = true;
  std::vector<std::string> spellings;
  // A directory that cannot be read is matched exactly: what is read of it stays.
  (void)root_.ListNames(path, spellings);
  for (std::string& spelling : spellings) {
    auto [it, added] = directory.names.try_emplace(bytes::AsciiUpper(spelling));
    Directory::Name& name = it->second;
    name.existed = true;
    if (added) {
      name.spelling = std::move(spelling);
    } else if (spelling < name.spelling) {
      name.others.push_back(std::exchange(name.spelling, std::move(spelling)));
    } else {
      name.others.push_back(std::move(spelling));
    }
  }
}

std::string CaseMatchedNames::Stored(std::string_view name) {
  std::string stored;
  stored.reserve(name.size());
  Directory* directory = top_.get();
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view leaf =
        name.substr(start, slash == name.npos ? name.npos : slash - start);
    if (!directory->read) ReadNames(*directory, stored);
    auto [it, added] = directory->names.try_emplace(bytes::AsciiUpper(leaf));
    Directory::Name& found = it->second;
    std::string_view spelt = found.spelling;
    if (added) {
      found.spelling = leaf;  // new here: the entry's own spelling, for those after it too
      spelt = found.spelling;
    } else if (spelt != leaf &&
               std::find(found.others.begin(), found.others.end(), leaf) != found.others.end()) {
      spelt = leaf;
    }
    if (!stored.empty()) stored += '/';
    stored += spelt;
    if (slash == name.npos) return stored;
    if (!found.child) {
      found.child = std::make_unique<Directory>();
      // A directory the destination did not hold is made by the extraction, empty.
      found.child->read = !found.existed;
    }
    directory = found.child.get();
    start = slash + 1;
  }
}

}  // namespace sfx
