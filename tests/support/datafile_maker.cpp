/*
 * Assembles the bytes of a data file in memory, puts a prefix in front to make a program file, and
 * moves such bytes to and from disk. BuildDataFile lays out the parts in order, BuildProgramFile
 * adds the prefix, and WriteProgramFile saves the result. The disk count, disk ids, payload sizes
 * and total length are worked out from the recipe unless it overrides them, so a test can make one
 * value lie while the rest still agree. The functions share no state; those that touch files
 * return false with a reason in the error text.
 */
#include "tests/support/datafile_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "records/records.h"

namespace testsupport {

namespace {

// Copies text into a fixed field, cut to leave room for the terminator: tests that need
// an over-long text use the unterminated knobs instead.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text, bool unterminated) {
  std::memset(field, 0, N);
  // The text is ignored in this case: even an empty one gives N bytes of 'X' with no zero among
  // them.
  if (unterminated) {
    std::memset(field, 'X', N);
    return;
  }
  // The field is all zeros by now, so copying at most N - 1 bytes leaves a terminator: in a field
  // of 4, "ABCDE" becomes "ABC" and a zero.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void Append(Bytes& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Takes exactly four bytes whatever the text's length, so a wrong signature never shifts what
// follows: "EX" is stored as 'E', 'X', 0, 0.
void AppendSignature(Bytes& out, const std::string& signature) {
  char four[4] = {0, 0, 0, 0};
  std::memcpy(four, signature.data(), std::min<std::size_t>(signature.size(), 4));
  Append(out, four, 4);
}

}  // namespace

Bytes BuildDataFile(const DataFileRecipe& recipe) {
  records::DescriptionHeader header;
  // The struct is appended as raw memory, so it is zeroed first: a byte that no field below sets
  // is then 0 rather than whatever the stack held.
  std::memset(&header, 0, sizeof header);
  const bool u = recipe.unterminated_header_texts;
  Put(header.ExeName, recipe.ExeName, u);
  Put(header.Version, recipe.Version, u);
  Put(header.ProductTitle, recipe.ProductTitle, u);
  Put(header.LongDescription, recipe.LongDescription, u);
  Put(header.CopyrightLine, recipe.CopyrightLine, u);
  Put(header.LabelNote, recipe.LabelNote, u);
  Put(header.DateCode, recipe.DateCode, u);
  Put(header.LangCode, recipe.LangCode, u);
  header.NbDisks =
      recipe.nb_disks ? *recipe.nb_disks : static_cast<std::uint8_t>(recipe.disks.size());
  header.Flags =
      static_cast<std::uint8_t>(recipe.extra_flags | (recipe.HDDCopy ? records::kFlagHDDCopy : 0));
  Put(header.InstallFile, recipe.InstallFile, u);
  Put(header.ReadmeFile, recipe.ReadmeFile, u);
  Put(header.DftDstPath, recipe.DftDstPath, u);

  Bytes out;
  AppendSignature(out, recipe.leading_signature);
  Append(out, &header, sizeof header);
  for (std::size_t i = 0; i < recipe.disks.size(); ++i) {
    const MakerDisk& d = recipe.disks[i];
    records::DiskRecord record;
    std::memset(&record, 0, sizeof record);
    const bool du = d.unterminated_texts;
    Put(record.FileName, d.FileName, du);
    // Disks are numbered from 1 by their place in the recipe, with the bootable bit added. An
    // override replaces the whole byte, so Bootable then has no effect.
    record.DiskId = d.disk_id ? *d.disk_id
                              : static_cast<std::uint8_t>(((i + 1) & records::kDiskNumberMask) |
                                                          (d.Bootable ? records::kBootable : 0));
    // An override changes only the size the record states; the payload itself is still appended in
    // full further down.
    records::SetPayloadSize(
        record, d.payload_size ? *d.payload_size : static_cast<std::uint32_t>(d.payload.size()));
    Put(record.DstSubDir, d.DstSubDir, du);
    Put(record.Label, d.Label, du);
    Put(record.Title, d.Title, du);
    Put(record.SubTitle, d.SubTitle, du);
    Put(record.DiskRef, d.DiskRef, du);
    Append(out, &record, sizeof record);
  }
  for (const MakerDisk& d : recipe.disks) Append(out, d.payload.data(), d.payload.size());
  Append(out, recipe.texts_block.data(), recipe.texts_block.size());
  AppendSignature(out, recipe.trailer_signature);
  std::uint8_t length[4];
  // The trailer's signature is already in `out`, so adding 4 for this field makes the length cover
  // the whole data file, from leading signature to trailer, without any prefix.
  records::WriteUint32LE(length, recipe.data_length ? *recipe.data_length
                                                    : static_cast<std::uint32_t>(out.size() + 4));
  Append(out, length, 4);
  // The cut comes after the length was stored, so a shortened file still states its uncut size.
  // The min keeps the subtraction from wrapping: cutting 500 bytes from 300 leaves an empty file.
  out.resize(out.size() - std::min(recipe.cut_tail, out.size()));
  return out;
}

Bytes BuildProgramFile(const DataFileRecipe& recipe, const Bytes& prefix) {
  Bytes out = prefix;
  if (out.empty()) {
    const char junk[] = "#!/bin/false\nnot a real program, only bytes before the data file\n";
    Append(out, junk, sizeof junk - 1);
  }
  Bytes data = BuildDataFile(recipe);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Windows' C run-time library has neither flag: its files are not inherited by the children
// the tests start, and without O_BINARY it would write every "\n" as "\r\n".
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

bool WriteBytes(const std::string& path, const Bytes& bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, 0755);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, hence the loop; a result of 0 counts as failure so
    // that it cannot spin forever. The message is built before close, which may change errno.
    if (n <= 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadBytes(const std::string& path, Bytes& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read failed";
    return false;
  }
  return true;
}

// The prefix is read completely before `path` is opened for writing, so a prefix that cannot be
// read leaves `path` untouched. An empty prefix file gets the junk prefix, as if none was named.
bool WriteProgramFile(const std::string& path, const DataFileRecipe& recipe, std::string& error,
                      const std::string& prefix_path) {
  Bytes prefix;
  if (!prefix_path.empty() && !ReadBytes(prefix_path, prefix, error)) return false;
  return WriteBytes(path, BuildProgramFile(recipe, prefix), error);
}

DataFileRecipe OneDiskRecipe() {
  DataFileRecipe recipe;
  MakerDisk disk;
  disk.FileName = "DISK1.EXE";
  disk.Title = "Disk one";
  const char script[] = "#!/bin/sh\necho payload \"$@\"\nexit 0\n";
  disk.payload.assign(script, script + sizeof script - 1);
  recipe.disks.push_back(disk);
  return recipe;
}

}  // namespace testsupport
