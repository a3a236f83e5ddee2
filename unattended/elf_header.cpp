/*
 * Classifies a program from its first bytes and compares two such results. ReadProgramFormat picks
 * the script, PE or ELF path by the leading bytes and returns a default format, kOther, as soon as
 * a test fails, so a partly valid header never yields a half-filled result. DescribeFormat,
 * TargetOf and RunsBeside work on that ProgramFormat alone and never see the file.
 */
#include "unattended/elf_header.h"

#include <array>

namespace unattended {

namespace {

constexpr std::uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr std::size_t kElfHeadSize = 20;    // up to e_machine
constexpr std::size_t kClassAt = 4;         // EI_CLASS: 1 for 32-bit, 2 for 64-bit
constexpr std::size_t kDataAt = 5;          // EI_DATA: 1 little-endian, 2 big-endian
constexpr std::size_t kVersionAt = 6;       // EI_VERSION: 1
constexpr std::size_t kTypeAt = 16;         // e_type, two bytes
constexpr std::size_t kMachineAt = 18;      // e_machine, two bytes
constexpr std::uint16_t kExecutable = 2;    // ET_EXEC
constexpr std::uint16_t kSharedObject = 3;  // ET_DYN: position-independent executables

// One row type serves both tables, but their numbers are separate series: i386 is 3 in an ELF
// header and 0x014c in a PE one. A number is only looked up in the table of its own kind.
struct MachineName {
  std::uint16_t machine;
  const char* name;
};

// The machines Linux runs on, by their e_machine numbers.
constexpr std::array<MachineName, 14> kMachines = {{
    {2, "SPARC"},
    {3, "x86 (i386)"},
    {8, "MIPS"},
    {20, "PowerPC"},
    {21, "PowerPC64"},
    {22, "S/390"},
    {40, "ARM"},
    {42, "SuperH"},
    {43, "SPARC64"},
    {50, "IA-64"},
    {62, "x86-64"},
    {183, "AArch64"},
    {243, "RISC-V"},
    {258, "LoongArch"},
}};

// The machines Windows runs on, by their PE Machine numbers.
constexpr std::array<MachineName, 4> kPeMachines = {{
    {0x014c, "x86 (i386)"},
    {0x01c4, "ARM"},
    {kPeMachineX86_64, "x86-64"},
    {0xaa64, "AArch64"},
}};

// The PE header's places: the DOS header's e_lfanew points at "PE\0\0", which the COFF
// header follows (Machine, then Characteristics at 18), then the optional header's magic.
constexpr std::size_t kPeOffsetAt = 0x3c;
// These three count from the "PE\0\0" signature, not from the start of the file. The signature
// takes 4 bytes and the COFF header 20, which puts the optional header's magic at 24.
constexpr std::size_t kPeMachineAt = 4;
constexpr std::size_t kPeCharacteristicsAt = 22;
constexpr std::size_t kPeMagicAt = 24;
constexpr std::uint16_t kPeExecutableImage = 0x0002;  // IMAGE_FILE_EXECUTABLE_IMAGE
constexpr std::uint16_t kPeDll = 0x2000;              // IMAGE_FILE_DLL
constexpr std::uint16_t kPe32 = 0x10b;
constexpr std::uint16_t kPe32Plus = 0x20b;

// The caller must have checked that at + 1 is inside `head`. Bytes 3e 00 give 62 when
// little-endian and 15872 when big-endian.
std::uint16_t Half(std::span<const std::uint8_t> head, std::size_t at, bool little_endian) {
  const auto a = head[at];
  const auto b = head[at + 1];
  return static_cast<std::uint16_t>(little_endian ? (a | b << 8) : (a << 8 | b));
}

// A Windows executable: "MZ", its e_lfanew inside `head`, "PE\0\0" there, an executable
// image that is no DLL, with a PE32 or PE32+ optional header.
ProgramFormat ReadPe(std::span<const std::uint8_t> head) {
  ProgramFormat format;
  if (head.size() < kPeOffsetAt + 4 || head[0] != 'M' || head[1] != 'Z') return format;
  // e_lfanew is four little-endian bytes, joined from two halves; the upper one is widened before
  // the shift. Bytes 80 00 00 00 give 128.
  const std::size_t pe =
      Half(head, kPeOffsetAt, true) | std::size_t{Half(head, kPeOffsetAt + 2, true)} << 16;
  // Comparing first and then subtracting avoids adding to an offset that the file controls. With
  // the PE header at 128, `head` needs at least 154 bytes for the last read below.
  if (pe >= head.size() || head.size() - pe < kPeMagicAt + 2) return format;
  if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
    return format;
  const std::uint16_t characteristics = Half(head, pe + kPeCharacteristicsAt, true);
  // 0x0022 passes; 0x2022 has the DLL bit as well and is refused.
  if ((characteristics & kPeExecutableImage) == 0 || (characteristics & kPeDll) != 0) return format;
  const std::uint16_t magic = Half(head, pe + kPeMagicAt, true);
  if (magic != kPe32 && magic != kPe32Plus) return format;
  format.kind = ProgramKind::kPe;
  // The width comes from the optional header's magic, not from the machine number.
  format.bits = magic == kPe32Plus ? 64 : 32;
  format.machine = Half(head, pe + kPeMachineAt, true);
  return format;
}

}  // namespace

ProgramFormat ReadProgramFormat(std::span<const std::uint8_t> head) {
  ProgramFormat format;
  // Two bytes are enough for a script, so this comes before the ELF length test, which would turn
  // a very short script into kOther.
  if (head.size() >= 2 && head[0] == '#' && head[1] == '!') {
    format.kind = ProgramKind::kScript;
    return format;
  }
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') return ReadPe(head);
  if (head.size() < kElfHeadSize) return format;
  for (std::size_t i = 0; i < sizeof kElfMagic; ++i)
    if (head[i] != kElfMagic[i]) return format;
  const std::uint8_t elf_class = head[kClassAt];
  const std::uint8_t data = head[kDataAt];
  // After this test, class and byte order have two possible values each, which the two-way choices
  // below rely on.
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2) || head[kVersionAt] != 1)
    return format;
  // The byte order must be known before the type and machine are read, as both are stored in it.
  const bool little_endian = data == 1;
  const std::uint16_t type = Half(head, kTypeAt, little_endian);
  if (type != kExecutable && type != kSharedObject) return format;
  format.kind = ProgramKind::kElf;
  format.bits = elf_class == 1 ? 32 : 64;
  format.little_endian = little_endian;
  format.machine = Half(head, kMachineAt, little_endian);
  return format;
}

// A machine missing from its table is shown by number, such as "Windows PE32+ machine 512". For
// ELF, a named machine mentions its byte order only when it is big-endian, a numbered one in both
// cases.
std::string DescribeFormat(const ProgramFormat& format) {
  switch (format.kind) {
    case ProgramKind::kScript:
      return "script (#!)";
    case ProgramKind::kOther:
      return "not a program";
    case ProgramKind::kPe: {
      const std::string text = format.bits == 64 ? "Windows PE32+ " : "Windows PE32 ";
      for (const MachineName& known : kPeMachines)
        if (known.machine == format.machine) return text + known.name;
      return text + "machine " + std::to_string(format.machine);
    }
    case ProgramKind::kElf:
      break;
  }
  std::string text = "ELF " + std::to_string(format.bits) + "-bit ";
  for (const MachineName& known : kMachines)
    if (known.machine == format.machine)
      return text + (format.little_endian ? "" : "big-endian ") + known.name;
  return text + (format.little_endian ? "little-endian" : "big-endian") + " machine " +
         std::to_string(format.machine);
}

const char* TargetOf(const ProgramFormat& format) {
  switch (format.kind) {
    case ProgramKind::kPe:
      return "windows";
    case ProgramKind::kElf:
      return "linux";
    case ProgramKind::kScript:
    case ProgramKind::kOther:
      break;
  }
  return "unknown";
}

bool RunsBeside(const ProgramFormat& runtime, const ProgramFormat& format) {
  // The PE case comes first and always returns, so a script never reaches the acceptance below
  // with a Windows runtime.
  if (runtime.kind == ProgramKind::kPe)
    return format.kind == ProgramKind::kPe && format.bits == runtime.bits &&
           format.machine == runtime.machine;
  if (format.kind == ProgramKind::kScript) return true;
  // All four properties must agree: beside a 64-bit x86-64 runtime (machine 62), a 32-bit i386
  // program (machine 3) is refused.
  return format.kind == ProgramKind::kElf && runtime.kind == ProgramKind::kElf &&
         format.bits == runtime.bits && format.little_endian == runtime.little_endian &&
         format.machine == runtime.machine;
}

}  // namespace unattended
