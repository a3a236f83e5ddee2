// What kind of program a file's first bytes make: an ELF executable of some class and
// machine, a Windows (PE) executable of some machine, a script the kernel runs through its
// "#!" interpreter, or neither. The runtime and every payload of a distribution must be
// programs of the same system: a payload built for another machine or system, or a text
// file, only fails when the copy starts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace unattended {

enum class ProgramKind { kElf, kPe, kScript, kOther };

struct ProgramFormat {
  ProgramKind kind = ProgramKind::kOther;
  int bits = 0;  // kElf: 32 or 64 (the class); kPe: 32 (PE32) or 64 (PE32+)
  bool little_endian = true;
  std::uint16_t machine = 0;  // kElf: e_machine; kPe: the COFF header's Machine
};

// The PE machine of the Windows programs the builder carries (IMAGE_FILE_MACHINE_AMD64).
inline constexpr std::uint16_t kPeMachineX86_64 = 0x8664;

// The first bytes of a file that ReadProgramFormat looks at: an ELF header's first 20, or
// a PE file's DOS header and the PE header it points to (its e_lfanew is well below this).
inline constexpr std::size_t kProgramHeadSize = 4096;

// Reads the format from the first bytes of a file (kProgramHeadSize of them suffice). An
// ELF file counts only as an executable or a position-independent one (ET_EXEC, ET_DYN); a
// PE file ("MZ", e_lfanew, "PE\0\0") only as an executable image that is no DLL.
ProgramFormat ReadProgramFormat(std::span<const std::uint8_t> head);

// "ELF 64-bit x86-64", "ELF 32-bit little-endian machine 1234", "Windows PE32+ x86-64",
// "script (#!)", "not a program".
std::string DescribeFormat(const ProgramFormat& format);

// The system a distribution whose runtime is of `format` is for, as quenby-pack's --target
// names it: "windows" for a PE program, "linux" for an ELF one, "unknown" otherwise.
const char* TargetOf(const ProgramFormat& format);

// Whether a program of `format` runs where `runtime` runs: an ELF file of the same class,
// byte order and machine, or a script, beside an ELF runtime; a PE file of the same
// machine and bits beside a PE runtime (Windows starts no "#!" script).
bool RunsBeside(const ProgramFormat& runtime, const ProgramFormat& format);

}  // namespace unattended
