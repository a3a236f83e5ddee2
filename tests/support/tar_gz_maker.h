// Hand-made tar.gz archives for the extraction tests: any names, links, special files,
// directories and sparse files, including what the payload writer never produces.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "payload/payload_trailer.h"
#include "tests/support/payload_bytes.h"

namespace tartest {

struct TarEntry {
  std::string name;  // a directory when it ends in "/" (or with type AE_IFDIR)
  std::string data;
  mode_t type = AE_IFREG;
  std::string link{};      // symbolic link target
  std::string hardlink{};  // hard link target
  mode_t perm = 0;         // permission bits; 0: 0755 for a directory, 0644 otherwise
  // A sparse file: the regions that hold data, each {offset, length}, in order; `data`
  // is their bytes one after the other, and the holes between them read as zeros.
  std::vector<std::pair<std::int64_t, std::int64_t>> regions{};
  std::optional<std::int64_t> size{};  // the declared size; default: the data's
};

// A regular file entry named `name` holding `data`.
inline TarEntry File(std::string name, std::string data = "data") {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// The first `length` bytes a sparse entry stands for: its regions' data at their offsets,
// zeros between them.
inline std::string Expanded(const TarEntry& e, std::size_t length) {
  std::string out(length, '\0');
  std::size_t taken = 0;
  for (const auto& [offset, size] : e.regions) {
    const auto at = static_cast<std::size_t>(offset);
    if (at < length)
      out.replace(at, std::min(length - at, static_cast<std::size_t>(size)),
                  e.data.substr(taken, static_cast<std::size_t>(size)));
    taken += static_cast<std::size_t>(size);
  }
  return out;
}
inline std::string Expanded(const TarEntry& e) {
  return Expanded(e, static_cast<std::size_t>(e.size.value_or(0)));
}

// The entries as a pax tar.gz in memory, every one dated 14 November 2023, names as
// their bytes.
inline std::string MakeTarGz(const std::vector<TarEntry>& entries) {
  std::string bytes;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  // Names are stored as the bytes given, whatever the test's locale.
  archive_write_set_format_option(a, "pax", "hdrcharset", "BINARY");
  archive_write_add_filter_gzip(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &bytes, nullptr,
      [](struct archive*, void* out, const void* buffer, size_t size) -> la_ssize_t {
        static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const TarEntry& e : entries) {
    const bool directory = e.type == AE_IFDIR || (!e.name.empty() && e.name.back() == '/');
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, directory ? AE_IFDIR : e.type);
    archive_entry_set_perm(entry, e.perm != 0 ? e.perm : directory ? 0755 : 0644);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (!directory && e.type == AE_IFREG && e.hardlink.empty())
      archive_entry_set_size(entry, e.size.value_or(static_cast<la_int64_t>(e.data.size())));
    for (const auto& [offset, length] : e.regions)
      archive_entry_sparse_add_entry(entry, offset, length);
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (!e.regions.empty()) {
      // The writer takes a sparse file's bytes as they read, holes included, and keeps
      // only its regions; the end of the last one is enough.
      const auto& [offset, size] = e.regions.back();
      const std::string read = Expanded(e, static_cast<std::size_t>(offset + size));
      archive_write_data(a, read.data(), read.size());
    } else if (!e.data.empty()) {
      archive_write_data(a, e.data.data(), e.data.size());
    }
    archive_entry_free(entry);
  }
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  return bytes;
}

// A payload: the stub's bytes `stub`, the archive and a trailer that tells the truth.
inline std::string PayloadOf(const std::string& stub, const std::string& archive) {
  return testsupport::PayloadBytes(stub, archive);
}

}  // namespace tartest
