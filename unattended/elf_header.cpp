#include "unattended/elf_header.h"

#include <array>

namespace unattended {

namespace {

constexpr std::uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr int kClassAt = 4;                 // EI_CLASS: 1 for 32-bit, 2 for 64-bit
constexpr int kDataAt = 5;                  // EI_DATA: 1 little-endian, 2 big-endian
constexpr int kVersionAt = 6;               // EI_VERSION: 1
constexpr int kTypeAt = 16;                 // e_type, two bytes
constexpr int kMachineAt = 18;              // e_machine, two bytes
constexpr std::uint16_t kExecutable = 2;    // ET_EXEC
constexpr std::uint16_t kSharedObject = 3;  // ET_DYN: position-independent executables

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

std::uint16_t Half(std::span<const std::uint8_t> head, int at, bool little_endian) {
  const auto a = head[static_cast<std::size_t>(at)];
  const auto b = head[static_cast<std::size_t>(at) + 1];
  return static_cast<std::uint16_t>(little_endian ? (a | b << 8) : (a << 8 | b));
}

}  // namespace

ProgramFormat ReadProgramFormat(std::span<const std::uint8_t> head) {
  ProgramFormat format;
  if (head.size() >= 2 && head[0] == '#' && head[1] == '!') {
    format.kind = ProgramKind::kScript;
    return format;
  }
  if (head.size() < kProgramHeadSize) return format;
  for (std::size_t i = 0; i < sizeof kElfMagic; ++i)
    if (head[i] != kElfMagic[i]) return format;
  const std::uint8_t elf_class = head[kClassAt];
  const std::uint8_t data = head[kDataAt];
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2) || head[kVersionAt] != 1)
    return format;
  const bool little_endian = data == 1;
  const std::uint16_t type = Half(head, kTypeAt, little_endian);
  if (type != kExecutable && type != kSharedObject) return format;
  format.kind = ProgramKind::kElf;
  format.bits = elf_class == 1 ? 32 : 64;
  format.little_endian = little_endian;
  format.machine = Half(head, kMachineAt, little_endian);
  return format;
}

std::string DescribeFormat(const ProgramFormat& format) {
  switch (format.kind) {
    case ProgramKind::kScript:
      return "script (#!)";
    case ProgramKind::kOther:
      return "not a program";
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

bool RunsBeside(const ProgramFormat& runtime, const ProgramFormat& format) {
  if (format.kind == ProgramKind::kScript) return true;
  return format.kind == ProgramKind::kElf && runtime.kind == ProgramKind::kElf &&
         format.bits == runtime.bits && format.little_endian == runtime.little_endian &&
         format.machine == runtime.machine;
}

}  // namespace unattended
