#include "tools/pack/builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bytes/ascii.h"
#include "payload/entry_checks.h"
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
#include "tools/pack/tree_plan.h"
#include "unattended/distribution.h"
#include "unattended/temp_path.h"

namespace pack {

namespace fs = std::filesystem;
using unattended::CheckPackedPayload;
using unattended::FilePtr;
using unattended::TempPath;

namespace {

payload::NameRules NameRulesOf(Target target) {
  return target == Target::kWindows ? payload::NameRules::kWindows : payload::NameRules::kPosix;
}

bool HasExeExtension(const std::string& output) {
  const std::string extension = fs::path(output).extension().string();
  return extension.size() == 4 && bytes::AsciiUpper(extension) == ".EXE";
}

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

// The runtime, the stub (when a disk is packed) and every ready-made payload: each
// payload is started by the runtime on the recipient's system, so one that cannot run
// there (a text file, a program for another machine) is refused now, not found then.
bool CheckPrograms(const BuildOptions& options, const Description& description, bool any_files,
                   std::string& error) {
  if (!CheckRuntime(options.runtime, error)) return false;
  std::error_code ec;
  if (any_files && !fs::is_regular_file(options.stub, ec)) {
    error = options.stub + ": the payload stub is not there (use --stub PATH)";
    return false;
  }
  unattended::ProgramFormat runtime_format;
  if (!unattended::ReadFileFormat(options.runtime, runtime_format, error)) return false;
  const std::string runtime_is =
      options.runtime + ": the runtime is " + unattended::DescribeFormat(runtime_format);
  if (options.target == Target::kWindows) {
    // The Windows programs are built for x86-64 alone (PE32+).
    if (runtime_format.kind != unattended::ProgramKind::kPe ||
        runtime_format.machine != unattended::kPeMachineX86_64 || runtime_format.bits != 64) {
      error = runtime_is + ", not a Windows x86-64 program (--target windows takes quenby.exe)";
      return false;
    }
  } else if (runtime_format.kind != unattended::ProgramKind::kElf) {
    error = runtime_is + ", not an ELF executable" +
            (runtime_format.kind == unattended::ProgramKind::kPe
                 ? " (a Windows runtime: build with --target windows)"
                 : "");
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
  return true;
}

// The description and what it names: every problem of its text and of the files its
// sound disks name (the install file, every disk of files on its diskette, a ready-made
// payload) in one run, then the share of each disk of a Tree (`shares`), the programs
// (CheckPrograms) and the output's name, which may replace a file only when it is none of
// the build's inputs. `output` receives the output's absolute path.
bool CheckInputs(const BuildOptions& options, Description& description,
                 std::vector<std::vector<std::string>>& shares, fs::path& output,
                 std::string& error) {
  // Every problem of the description is told in one run: those of its text, then those
  // of the files its sound disks name.
  std::vector<std::string> problems;
  const bool read = ReadDescription(options.description, description, problems);
  const bool parsed = read || !description.key_lines.empty();
  bool disks_ok = true;
  bool any_files = false;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    const DiskDescription& disk = description.disks[i];
    disks_ok &= disk.ok;
    if (!disk.ok) continue;
    if (disk.from_tree) {  // its share is planned with the others' below
      any_files = true;
      continue;
    }
    if (disk.files.empty()) {
      // A ready-made payload is carried as it is: one that its extraction would stop in
      // is refused now, as verify would refuse the program.
      std::vector<std::string> refused;
      if (!CheckPackedPayload(disk.payload, NameRulesOf(options.target), refused)) {
        for (const std::string& problem : refused)
          problems.push_back(options.description + ":" + std::to_string(disk.LineOf("Payload")) +
                             ": Disk " + std::to_string(i + 1) + " Payload: " + problem);
      }
      continue;
    }
    any_files = true;
    if (!CheckDisketteFit(static_cast<int>(i) + 1, disk.files, records::Bootable(disk.record),
                          !records::FieldText(disk.record.Label).empty(), error)) {
      problems.push_back(PrefixEachLine(
          options.description + ":" + std::to_string(disk.LineOf("Files")) + ": ", error));
    }
  }
  // The installation program is looked for in disk 1's files: only when all disks read.
  if (parsed && disks_ok && !description.refused_keys.count("InstallFile") &&
      !CheckInstallFile(description, options.target == Target::kWindows, error))
    problems.push_back(error);
  // Windows starts a program by its name's extension: a distribution without .EXE is a
  // file the recipient cannot run.
  if (options.target == Target::kWindows && !HasExeExtension(options.output))
    problems.push_back(options.output +
                       ": a Windows distribution is an .EXE program; name the output NAME.EXE");
  if (!problems.empty()) {
    SortProblemsByLine(problems, options.description);
    error = JoinProblems(problems);
    return false;
  }
  // The disks of a Tree: each one's share of it, cluster by cluster on the diskette.
  shares.assign(description.disks.size(), {});
  if (!SpreadTree(description, shares, options.notes, error)) return false;
  if (!CheckPrograms(options, description, any_files, error)) return false;
  std::error_code ec;
  output = fs::absolute(options.output, ec);
  if (ec || output.filename().empty()) {
    error = options.output + ": not a file name for the program to write";
    return false;
  }
  // The output replaces a file only when it is none of the build's inputs.
  std::vector<std::string> inputs = {options.description, options.runtime, options.stub};
  std::vector<std::string> trees;
  for (const DiskDescription& disk : description.disks)
    (disk.files.empty() ? inputs : trees).push_back(disk.files.empty() ? disk.payload : disk.files);
  return CheckOutputFile(options.output, inputs, trees, error);
}

// Payloads: built ones go into a temporary directory (`parts`) beside the output, made
// by several workers at once (a disk of a Tree with its share of it); ready-made ones are
// used where they are. `payloads` receives one file per disk, in disk order.
bool PackPayloads(const BuildOptions& options, const Description& description,
                  std::vector<std::vector<std::string>>& shares, const fs::path& output,
                  TempPath& parts, std::vector<std::string>& payloads, std::string& error) {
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
    jobs.push_back({static_cast<int>(i) + 1, disk.files, payloads.back(), disk.from_tree,
                    std::move(shares[i])});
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
  return true;
}

// Puts every payload's size into its disk record; `data_length` receives the length of
// the data file they make, which the trailer carries.
bool RecordPayloadSizes(const BuildOptions& options, Description& description,
                        const std::vector<std::string>& payloads, std::uint32_t& data_length,
                        std::string& error) {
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
  const std::uint64_t length =
      records::DataLengthFor(static_cast<int>(payloads.size()), payload_total) + texts.size();
  if (length > UINT32_MAX) {
    error = options.output + ": the data file would be over 4 GiB";
    return false;
  }
  data_length = static_cast<std::uint32_t>(length);
  return true;
}

// Writes the program into a new temporary file (`temp`) beside the output: the runtime,
// the signature, the header and the disk records, the payloads, and the trailer with the
// data file's length; then makes it executable (0755).
bool WriteProgram(const BuildOptions& options, const Description& description,
                  const std::vector<std::string>& payloads, std::uint32_t data_length,
                  const fs::path& output, TempPath& temp, std::string& error) {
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
  // The shipper's texts, when the description gives any, between the payloads and the
  // trailer (RecordPayloadSizes counted them in the data file's length).
  const std::vector<std::uint8_t> texts = records::EncodeShipperTexts(description.texts);
  if (!texts.empty() && !WriteAll(out.get(), texts.data(), texts.size(), output, error))
    return false;
  std::uint8_t trailer[records::kTrailerSize];
  std::memcpy(trailer, records::kSignature, records::kSignatureSize);
  records::WriteUint32LE(trailer + records::kSignatureSize, data_length);
  if (!WriteAll(out.get(), trailer, sizeof trailer, output, error)) return false;
  if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
    error = output.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  if (std::fclose(out.release()) != 0) {
    error = output.string() + ": write failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  std::error_code ec;
  fs::permissions(temp.path(), fs::perms(0755), ec);
  if (ec) {
    error = output.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Renames the finished program over OUTPUT, unless a termination came first.
bool PutInPlace(const fs::path& output, TempPath& temp, std::string& error) {
  if (Interrupted(error)) return false;
  std::error_code ec;
  fs::rename(temp.path(), output, ec);
  if (ec) {
    error = output.string() + ": cannot be put in place: " + ec.message();
    return false;
  }
  temp.Keep();
  return true;
}

}  // namespace

bool BuildProgram(const BuildOptions& options, std::string& error) {
  Description description;
  std::vector<std::vector<std::string>> shares;
  fs::path output;
  if (!CheckInputs(options, description, shares, output, error)) return false;
  // Both temporary owners live until the program is in place or the build has failed:
  // the payloads in `parts` are copied into the program in `temp`.
  TempPath parts;
  std::vector<std::string> payloads;
  if (!PackPayloads(options, description, shares, output, parts, payloads, error)) return false;
  if (Interrupted(error)) return false;
  std::uint32_t data_length = 0;
  if (!RecordPayloadSizes(options, description, payloads, data_length, error)) return false;
  TempPath temp;
  if (!WriteProgram(options, description, payloads, data_length, output, temp, error)) return false;
  return PutInPlace(output, temp, error);
}

}  // namespace pack
