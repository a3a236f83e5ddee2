// Making payloads: the stub, a tar.gz of a directory (pax restricted: plain ustar unless a
// name needs more), and the trailer. Entries carry no owner and no compression time stamp
// and come in an order made from the tree alone, so the same tree always gives the same
// bytes.
//
// A disk of diskette size is packed whole in memory and compressed as one gzip member by
// libdeflate at its strongest level, with its files ordered so that similar ones sit
// within deflate's 32 KB window of each other; any gzip reader (the stub's) reads it. A
// larger disk is streamed through libarchive's gzip filter in name order, so that memory
// stays bounded whatever its size.
#include "payload/payload_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string_view>

#include "payload/archive_source.h"
#include "payload/crc32.h"
#include "payload/entry_order.h"
#include "payload/payload_listing.h"
#include "payload/payload_trailer.h"
#include "platform/io_status.h"
#include "platform/stamp_time.h"
#include "platform/stdio_file.h"
#include "platform/utf8_locale.h"

namespace payload {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 1 << 20;
// Up to this much tar (a 1.44 Mb diskette's files take at most 1.5 MB) a payload is made
// in memory and compressed whole; above it, streamed.
constexpr std::uint64_t kWholeArchiveLimit = 4 << 20;
constexpr int kStrongestLevel = 12;
constexpr std::uint64_t kTarBlock = 512;

using platform::FilePtr;

struct ArchiveWriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};

std::string Reason() { return platform::SystemErrorText((platform::LastLibraryFailure()).code); }

// A name can be stored when it is valid UTF-8 without control characters: anything else
// would come out differently, or not at all, on the machine that extracts it.
bool StorableName(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
    int follow = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      follow = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      follow = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      follow = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + follow >= name.size()) return false;  // cut short
    for (int k = 1; k <= follow; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;  // overlong forms and surrogates
    }
    i += follow + 1;
  }
  return true;
}

const char* Refusal(fs::file_type type) {
  switch (type) {
    case fs::file_type::symlink:
      return "is a symbolic link";
    case fs::file_type::block:
    case fs::file_type::character:
      return "is a device";
    case fs::file_type::fifo:
      return "is a fifo";
    case fs::file_type::socket:
      return "is a socket";
    default:
      return "is not a regular file or a directory";
  }
}

struct Item {
  std::string name;  // relative, "/" separated
  fs::path path;
  bool directory = false;
  std::uint64_t size = 0;
};

// Every file and directory below `root`, sorted by name; false with one line per
// refused entry.
bool CollectTree(const fs::path& root, std::vector<Item>& items, std::string& error) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) {
    error = root.string() + ": cannot read the directory: " + ec.message();
    return false;
  }
  std::string refusals;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) {
      error = path.string() + ": " + ec.message();
      return false;
    }
    const std::string name = path.lexically_relative(root).generic_string();
    if (status.type() != fs::file_type::regular && status.type() != fs::file_type::directory) {
      refusals += path.string() + ": refused: " + Refusal(status.type()) + "\n";
      if (status.type() == fs::file_type::directory) it.disable_recursion_pending();
      continue;
    }
    if (!StorableName(path.filename().string())) {
      refusals += path.string() + ": refused: the name holds control characters or is not UTF-8\n";
      if (status.type() == fs::file_type::directory) it.disable_recursion_pending();
      continue;
    }
    const bool directory = status.type() == fs::file_type::directory;
    const std::uint64_t size = directory ? 0 : it->file_size(ec);
    if (ec) {
      error = path.string() + ": " + ec.message();
      return false;
    }
    items.push_back({name, path, directory, size});
  }
  if (ec) {
    error = root.string() + ": cannot read the directory: " + ec.message();
    return false;
  }
  if (!refusals.empty()) {
    refusals.pop_back();
    error = refusals;
    return false;
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.name < b.name; });
  return true;
}

// Where the archive's bytes go: the output file, with the length and CRC-32 kept.
struct Sink {
  std::FILE* file = nullptr;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  platform::Result failure;  // the first failed write's
};

bool SinkWrite(Sink& sink, const void* buffer, std::size_t size) {
  if (std::fwrite(buffer, 1, size, sink.file) != size) {
    sink.failure = platform::LastLibraryFailure();
    return false;
  }
  sink.length += size;
  sink.crc = Crc32(sink.crc, std::span(static_cast<const std::uint8_t*>(buffer), size));
  return true;
}

la_ssize_t WriteToSink(struct archive* a, void* data, const void* buffer, size_t size) {
  auto* sink = static_cast<Sink*>(data);
  if (!SinkWrite(*sink, buffer, size)) {
    archive_set_error(a, sink->failure.code, "%s",
                      platform::SystemErrorText((sink->failure).code).c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(size);
}

la_ssize_t WriteToMemory(struct archive*, void* data, const void* buffer, size_t size) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(data);
  const auto* first = static_cast<const std::uint8_t*>(buffer);
  bytes->insert(bytes->end(), first, first + size);
  return static_cast<la_ssize_t>(size);
}

// What the tar of `items` takes at least: a header block per entry, the data rounded up
// to whole blocks, and the two closing blocks. Long names add pax headers on top.
std::uint64_t TarSize(const std::vector<Item>& items) {
  std::uint64_t total = 2 * kTarBlock;
  for (const Item& item : items)
    total += kTarBlock + (item.size + kTarBlock - 1) / kTarBlock * kTarBlock;
  return total;
}

// Directories first, in name order, so that each comes before what it holds; then the
// files, the first by name and each next one the most alike to the one before it.
bool OrderForCompression(std::vector<Item>& items, std::string& error) {
  std::vector<Item> ordered;
  std::vector<Item> files;
  for (Item& item : items) (item.directory ? ordered : files).push_back(std::move(item));
  std::vector<ContentSketch> sketches;
  sketches.reserve(files.size());
  std::string content;
  for (const Item& file : files) {
    FilePtr in(platform::OpenStream(file.path, "rb"));
    if (!in) {
      error = file.path.string() + ": cannot open: " + Reason();
      return false;
    }
    content.resize(file.size);
    const std::size_t got =
        content.empty() ? 0 : std::fread(content.data(), 1, content.size(), in.get());
    if (got != content.size()) {
      error =
          file.path.string() + (std::ferror(in.get()) ? ": cannot read: " + Reason()
                                                      : ": the file changed while it was packed");
      return false;
    }
    sketches.push_back(SketchOf(content));
  }
  for (const std::size_t i : ResemblanceOrder(sketches)) ordered.push_back(std::move(files[i]));
  items = std::move(ordered);
  return true;
}

std::string ArchiveReason(struct archive* a) {
  const char* why = archive_error_string(a);
  return why != nullptr ? why : platform::SystemErrorText(archive_errno(a));
}

bool AddItem(struct archive* a, const Item& item, std::vector<char>& block, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(item.path, ec);
  const auto written = fs::last_write_time(item.path, ec);
  if (ec) {
    error = item.path.string() + ": " + ec.message();
    return false;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(archive_entry_new(),
                                                                               archive_entry_free);
  archive_entry_set_pathname(entry.get(), item.name.c_str());
  archive_entry_set_filetype(entry.get(), item.directory ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), static_cast<mode_t>(status.permissions() & fs::perms::mask));
  archive_entry_set_mtime(entry.get(), platform::ClampToSourceDate(seconds.count()), 0);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);

  FilePtr file;
  std::uint64_t size = 0;
  if (!item.directory) {
    file.reset(platform::OpenStream(item.path, "rb"));
    if (!file) {
      error = item.path.string() + ": cannot open: " + Reason();
      return false;
    }
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    size = fs::file_size(item.path, ec);
    if (ec) {
      error = item.path.string() + ": " + ec.message();
      return false;
    }
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  }
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
    error = item.path.string() + ": cannot add it to the archive: " + ArchiveReason(a);
    return false;
  }
  std::uint64_t total = 0;
  while (file) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get())) {
        error = item.path.string() + ": cannot read: " + Reason();
        return false;
      }
      break;
    }
    total += got;
    if (total > size) break;
    if (archive_write_data(a, block.data(), got) != static_cast<la_ssize_t>(got)) {
      error = item.path.string() + ": cannot add it to the archive: " + ArchiveReason(a);
      return false;
    }
  }
  if (total != size) {
    error = item.path.string() + ": the file changed while it was packed";
    return false;
  }
  return true;
}

// A new file beside `output`, created exclusively so that nothing else is overwritten.
FilePtr CreateTemporary(const fs::path& output, fs::path& temporary, std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary = output;
    temporary += suffix;
    FilePtr file(platform::OpenStream(temporary, "wbx"));
    if (file) return file;
    if (platform::LastLibraryFailure().kind != platform::ResultKind::kExists) break;
  }
  error = temporary.string() + ": cannot create: " + Reason();
  return nullptr;
}

bool CopyStub(const std::string& stub_path, const std::string& output, std::FILE* out,
              std::vector<char>& block, std::uint64_t& length, std::string& error) {
  FilePtr stub(platform::OpenStream(stub_path, "rb"));
  if (!stub) {
    error = stub_path + ": cannot open the stub: " + Reason();
    return false;
  }
  length = 0;
  std::array<std::uint8_t, kTrailerSize> last{};
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), stub.get());
    if (got == 0) break;
    if (std::fwrite(block.data(), 1, got, out) != got) {
      error = output + ": cannot write: " + Reason();
      return false;
    }
    // Keep the last bytes seen, to tell a stub from a finished payload.
    if (got >= kTrailerSize) {
      std::memcpy(last.data(), block.data() + got - kTrailerSize, kTrailerSize);
    } else {
      std::memmove(last.data(), last.data() + got, kTrailerSize - got);
      std::memcpy(last.data() + kTrailerSize - got, block.data(), got);
    }
    length += got;
  }
  if (std::ferror(stub.get())) {
    error = stub_path + ": cannot read the stub: " + Reason();
    return false;
  }
  Trailer ignored;
  if (length == 0) {
    error = stub_path + ": the stub is empty";
    return false;
  }
  if (length >= kTrailerSize && DecodeTrailer(last, ignored)) {
    error = stub_path + ": is a payload already, not the bare stub";
    return false;
  }
  return true;
}

// Opens `a` as a pax-restricted tar, gzip-filtered when `gzip`, writing to `write`.
bool OpenTar(struct archive* a, bool gzip, archive_write_callback* write, void* data,
             const std::string& output, std::string& error) {
  if (!a || archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
      (gzip && (archive_write_add_filter_gzip(a) != ARCHIVE_OK ||
                archive_write_set_filter_option(a, "gzip", "timestamp", nullptr) != ARCHIVE_OK)) ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
      archive_write_open(a, data, nullptr, write, nullptr) != ARCHIVE_OK) {
    error = output +
            ": cannot start the archive: " + (a ? ArchiveReason(a) : std::string("out of memory"));
    return false;
  }
  return true;
}

bool AddAllAndClose(struct archive* a, const std::vector<Item>& items, const std::string& output,
                    std::vector<char>& block, std::string& error) {
  for (const Item& item : items)
    if (!AddItem(a, item, block, error)) return false;
  if (archive_write_close(a) != ARCHIVE_OK) {
    error = output + ": cannot finish the archive: " + ArchiveReason(a);
    return false;
  }
  return true;
}

// The tar in memory, then one gzip member from libdeflate's strongest level.
bool WriteWhole(const std::vector<Item>& items, const std::string& output, Sink& sink,
                std::vector<char>& block, std::string& error) {
  std::vector<std::uint8_t> tar;
  tar.reserve(TarSize(items));
  {
    std::unique_ptr<struct archive, ArchiveWriterDeleter> a(archive_write_new());
    if (!OpenTar(a.get(), false, WriteToMemory, &tar, output, error) ||
        !AddAllAndClose(a.get(), items, output, block, error))
      return false;
  }
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(kStrongestLevel), libdeflate_free_compressor);
  if (!compressor) {
    error = output + ": cannot start the compression: out of memory";
    return false;
  }
  std::vector<std::uint8_t> gzip(libdeflate_gzip_compress_bound(compressor.get(), tar.size()));
  const std::size_t length =
      libdeflate_gzip_compress(compressor.get(), tar.data(), tar.size(), gzip.data(), gzip.size());
  if (length == 0) {
    error = output + ": the compression failed";
    return false;
  }
  if (!SinkWrite(sink, gzip.data(), length)) {
    error = output + ": cannot write: " + platform::SystemErrorText((sink.failure).code);
    return false;
  }
  return true;
}

bool WriteStreamed(const std::vector<Item>& items, const std::string& output, Sink& sink,
                   std::vector<char>& block, std::string& error) {
  std::unique_ptr<struct archive, ArchiveWriterDeleter> a(archive_write_new());
  const bool ok = OpenTar(a.get(), true, WriteToSink, &sink, output, error) &&
                  AddAllAndClose(a.get(), items, output, block, error);
  if (!sink.failure.Ok()) {
    // The failure was ours, not the source file's: say so.
    error = output + ": cannot write: " + platform::SystemErrorText((sink.failure).code);
    return false;
  }
  return ok;
}

bool WriteAll(const std::string& stub_path, const std::vector<Item>& items, bool whole,
              const std::string& output, std::FILE* out, std::string& error) {
  std::vector<char> block(kCopyBlock);
  Trailer trailer;
  if (!CopyStub(stub_path, output, out, block, trailer.archive_offset, error)) return false;

  Sink sink;
  sink.file = out;
  sink.crc = Crc32(0, {});
  if (!(whole ? WriteWhole : WriteStreamed)(items, output, sink, block, error)) return false;
  if (sink.length > UINT32_MAX) {
    error = output + ": the archive is larger than 4 GiB, more than a payload can hold";
    return false;
  }
  trailer.archive_length = static_cast<std::uint32_t>(sink.length);
  trailer.archive_crc32 = sink.crc;
  const auto raw = EncodeTrailer(trailer);
  if (std::fwrite(raw.data(), 1, raw.size(), out) != raw.size() || std::fflush(out) != 0) {
    error = output + ": cannot write: " + Reason();
    return false;
  }
  return true;
}

}  // namespace

bool WritePayload(const std::string& stub_path, const std::string& directory,
                  const std::string& output, std::string& error,
                  const std::vector<std::string>* selection) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    error = directory + ": not a directory";
    return false;
  }
  std::vector<Item> items;
  if (!CollectTree(directory, items, error)) return false;
  if (selection != nullptr) {
    const std::set<std::string_view> wanted(selection->begin(), selection->end());
    std::erase_if(items, [&](const Item& item) { return !wanted.contains(item.name); });
  }
  const bool whole = TarSize(items) <= kWholeArchiveLimit;
  if (whole && !OrderForCompression(items, error)) return false;

  fs::path temporary;
  FilePtr out = CreateTemporary(output, temporary, error);
  if (!out) return false;
  // libarchive converts names between the locale's character set and the UTF-8 of pax
  // headers; the names are checked to be UTF-8, so this thread packs in a UTF-8 locale.
  const platform::Utf8ThreadLocale utf8;
  bool ok = WriteAll(stub_path, items, whole, output, out.get(), error);
  if (std::fclose(out.release()) != 0 && ok) {
    error = output + ": cannot write: " + Reason();
    ok = false;
  }
  if (ok) {
    fs::permissions(temporary, fs::perms(0755), ec);
    if (!ec) fs::rename(temporary, output, ec);
    if (ec) {
      error = output + ": " + ec.message();
      ok = false;
    }
  }
  // Written whole or not at all: the temporary file never stays behind.
  if (!ok) fs::remove(temporary, ec);
  return ok;
}

bool ListPayload(const std::string& payload, std::vector<PackedEntry>& entries,
                 std::string& error) {
  Trailer trailer;
  if (LocateArchive(payload, payload, trailer, error) != kExitOk) return false;
  int status = 0;
  auto source = ArchiveSource::Open(payload, payload, trailer, status, error);
  if (!source) return false;
  entries.clear();
  return ReadEntries(*source, payload, entries, error) == kExitOk;
}

}  // namespace payload
