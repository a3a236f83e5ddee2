#include "tools/pack/builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "payload/payload_writer.h"
#include "platform/io_status.h"
#include "platform/tool_process.h"
#include "records/parse.h"
#include "records/records.h"
#include "tools/pack/description.h"
#include "tools/pack/diskette_fit.h"
#include "tools/pack/install_file_check.h"
#include "tools/pack/output_path.h"
#include "tools/pack/parallel_packing.h"
#include "unattended/distribution.h"
#include "unattended/temp_path.h"

namespace pack {

namespace fs = std::filesystem;
using unattended::CheckPackedPayload;
using unattended::FilePtr;
using unattended::TempPath;

namespace {

bool WriteAll(std::FILE* out, const void* data, std::size_t size, const fs::path& output,
              std::string& error) {
  if (size && std::fwrite(data, 1, size, out) != size) {
    error = output.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  return true;
}

// A termination recorded meanwhile (see WatchTerminations) ends the build at the next
// step: the temporary payloads and program go with their owners, OUTPUT stays as it was.
bool Interrupted(std::string& error) {
  if (platform::TerminationSignal() == 0) return false;
  error = "interrupted";
  return true;
}

// Appends the whole file at `path` to `out`; `copied` receives its size.
bool CopyFileInto(std::FILE* out, const std::string& path, std::uint64_t& copied,
                  const fs::path& output, std::string& error) {
  FilePtr in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    error = path + ": cannot be read: " + platform::LastLibraryFailure().message;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  copied = 0;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n == 0) break;
    if (!WriteAll(out, buffer.data(), n, output, error)) return false;
    copied += n;
  }
  if (std::ferror(in.get())) {
    error = path + ": read failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  return true;
}

bool FileSize(const std::string& path, std::uint64_t& size, std::string& error) {
  std::error_code ec;
  size = fs::file_size(path, ec);
  if (ec) {
    error = path + ": " + ec.message();
    return false;
  }
  return true;
}

// The runtime must be a program without a data file of its own: one appended to a built
// distribution would carry its own leftovers along.
bool CheckRuntime(const std::string& runtime, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(runtime, ec)) {
    error = runtime + ": the runtime program is not there (use --runtime PATH)";
    return false;
  }
  FilePtr in(std::fopen(runtime.c_str(), "rb"));
  if (!in) {
    error = runtime + ": cannot be read: " + platform::LastLibraryFailure().message;
    return false;
  }
  std::uint8_t tail[records::kTrailerSize];
  if (std::fseek(in.get(), -static_cast<long>(sizeof tail), SEEK_END) == 0 &&
      std::fread(tail, 1, sizeof tail, in.get()) == sizeof tail &&
      records::IsTrailerSignature(tail)) {
    error = runtime + ": already carries a data file; give the plain runtime program";
    return false;
  }
  return true;
}

}  // namespace

bool BuildProgram(const BuildOptions& options, std::string& error) {
  Description description;
  if (!ReadDescription(options.description, description, error)) return false;
  if (!CheckInstallFile(description, error)) return false;

  bool any_files = false;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    const DiskDescription& disk = description.disks[i];
    if (disk.files.empty()) {
      // A ready-made payload is carried as it is: one that its extraction would stop in
      // is refused now, as verify would refuse the program.
      if (!CheckPackedPayload(disk.payload, error)) {
        error = options.description + ":" + std::to_string(disk.LineOf("Payload")) + ": Disk " +
                std::to_string(i + 1) + " Payload: " + error;
        return false;
      }
      continue;
    }
    any_files = true;
    if (!CheckDisketteFit(static_cast<int>(i) + 1, disk.files, records::Bootable(disk.record),
                          !records::FieldText(disk.record.Label).empty(), error)) {
      error = options.description + ":" + std::to_string(disk.LineOf("Files")) + ": " + error;
      return false;
    }
  }
  if (!CheckRuntime(options.runtime, error)) return false;
  std::error_code ec;
  if (any_files && !fs::is_regular_file(options.stub, ec)) {
    error = options.stub + ": the payload stub is not there (use --stub PATH)";
    return false;
  }
  // Every payload is started by the runtime on the recipient's system: one that cannot run
  // there (a text file, a program for another machine) would fail only then.
  unattended::ProgramFormat runtime_format;
  if (!unattended::ReadFileFormat(options.runtime, runtime_format, error)) return false;
  if (runtime_format.kind != unattended::ProgramKind::kElf) {
    error = options.runtime + ": the runtime is " + unattended::DescribeFormat(runtime_format) +
            ", not an ELF executable";
    return false;
  }
  if (any_files && !unattended::CheckRunsBeside(options.stub, runtime_format, error)) {
    error = "the payload stub " + error;
    return false;
  }
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    const DiskDescription& disk = description.disks[i];
    if (!disk.files.empty() || unattended::CheckRunsBeside(disk.payload, runtime_format, error))
      continue;
    error = options.description + ":" + std::to_string(disk.LineOf("Payload")) + ": Disk " +
            std::to_string(i + 1) + " Payload: " + error;
    return false;
  }
  const fs::path output = fs::absolute(options.output, ec);
  if (ec || output.filename().empty()) {
    error = options.output + ": not a file name for the program to write";
    return false;
  }
  // The output replaces a file only when it is none of the build's inputs.
  std::vector<std::string> inputs = {options.description, options.runtime, options.stub};
  std::vector<std::string> trees;
  for (const DiskDescription& disk : description.disks)
    (disk.files.empty() ? inputs : trees).push_back(disk.files.empty() ? disk.payload : disk.files);
  if (!CheckOutputFile(options.output, inputs, trees, error)) return false;

  // Payloads: built ones go into a temporary directory beside the output, made by
  // several workers at once; the program is then put together in disk order.
  TempPath parts;
  std::vector<std::string> payloads;
  std::vector<PackJob> jobs;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    const DiskDescription& disk = description.disks[i];
    if (disk.files.empty()) {
      payloads.push_back(disk.payload);
      continue;
    }
    if (parts.path().empty() &&
        !parts.MakeDirectory(output.parent_path(), output.filename().string() + ".parts", error))
      return false;
    payloads.push_back((parts.path() / ("disk" + std::to_string(i + 1))).string());
    jobs.push_back({static_cast<int>(i) + 1, disk.files, payloads.back()});
  }
  if (PackFailure failure;
      !PackAll(options.stub, jobs, PackingWorkers(options.jobs, jobs.size()), error, &failure)) {
    // A reason about the payload being made is about the output's folder (full, not
    // writable); any other names the disk's file. The temporary name is not the user's.
    const PackJob& job = jobs[failure.job];
    const std::string& reason = failure.reason;
    const std::string disk_name = "Disk " + std::to_string(job.disk);
    const std::size_t at = reason.find(job.payload);
    const std::size_t words = at == std::string::npos ? at : reason.find(": ", at);
    if (words != std::string::npos) {
      error = output.parent_path().string() + ": the payload of " + disk_name +
              " cannot be written there: " + reason.substr(words + 2);
    } else {
      error = options.description + ":" +
              std::to_string(description.disks[static_cast<std::size_t>(job.disk) - 1].line) +
              ": " + disk_name + ": " + reason;
    }
    return false;
  }
  if (Interrupted(error)) return false;
  std::uint64_t payload_total = 0;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    std::uint64_t size = 0;
    if (!FileSize(payloads[i], size, error)) return false;
    if (size > UINT32_MAX) {
      error = payloads[i] + ": a payload holds at most 4 GiB";
      return false;
    }
    records::SetPayloadSize(description.disks[i].record, static_cast<std::uint32_t>(size));
    payload_total += size;
  }
  // The shipper's texts follow the payloads; without them the data file is the same as
  // ever.
  const std::vector<std::uint8_t> texts = records::EncodeShipperTexts(description.texts);
  const std::uint64_t data_length =
      records::DataLengthFor(static_cast<int>(payloads.size()), payload_total) + texts.size();
  if (data_length > UINT32_MAX) {
    error = options.output + ": the data file would be over 4 GiB";
    return false;
  }

  TempPath temp;
  FilePtr out = temp.CreateFile(output.parent_path(), output.filename().string(), error);
  if (!out) return false;
  std::uint64_t copied = 0;
  if (!CopyFileInto(out.get(), options.runtime, copied, output, error)) return false;
  if (!WriteAll(out.get(), records::kSignature, records::kSignatureSize, output, error) ||
      !WriteAll(out.get(), &description.header, sizeof description.header, output, error))
    return false;
  for (const DiskDescription& disk : description.disks)
    if (!WriteAll(out.get(), &disk.record, sizeof disk.record, output, error)) return false;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    if (!CopyFileInto(out.get(), payloads[i], copied, output, error)) return false;
    if (copied != records::PayloadSize(description.disks[i].record)) {
      error = payloads[i] + ": changed while it was copied";
      return false;
    }
  }
  if (!texts.empty() && !WriteAll(out.get(), texts.data(), texts.size(), output, error))
    return false;
  std::uint8_t trailer[records::kTrailerSize];
  std::memcpy(trailer, records::kSignature, records::kSignatureSize);
  records::WriteUint32LE(trailer + records::kSignatureSize,
                         static_cast<std::uint32_t>(data_length));
  if (!WriteAll(out.get(), trailer, sizeof trailer, output, error)) return false;
  if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
    error = output.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  if (std::fclose(out.release()) != 0) {
    error = output.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  fs::permissions(temp.path(), fs::perms(0755), ec);
  if (ec) {
    error = output.string() + ": " + ec.message();
    return false;
  }
  if (Interrupted(error)) return false;
  fs::rename(temp.path(), output, ec);
  if (ec) {
    error = output.string() + ": cannot be put in place: " + ec.message();
    return false;
  }
  temp.Keep();
  return true;
}

}  // namespace pack
