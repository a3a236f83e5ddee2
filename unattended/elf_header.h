// What kind of program a file's first bytes make: an ELF executable of some class and
// machine, a script the kernel runs through its "#!" interpreter, or neither. The runtime
// and every payload of a distribution must be programs of the same system: a payload
// built for another machine, or a text file, only fails when the copy starts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace unattended {

enum class ProgramKind { kElf, kScript, kOther };

struct ProgramFormat {
  ProgramKind kind = ProgramKind::kOther;
  int bits = 0;  // kElf: 32 or 64
  bool little_endian = true;
  std::uint16_t machine = 0;  // kElf: e_machine
};

// The bytes an ELF header needs for its class, byte order, type and machine.
inline constexpr std::size_t kProgramHeadSize = 20;

// Reads the format from the first bytes of a file (kProgramHeadSize of them suffice). An
// ELF file counts only as an executable or a position-independent one (ET_EXEC, ET_DYN).
ProgramFormat ReadProgramFormat(std::span<const std::uint8_t> head);

// "ELF 64-bit x86-64", "ELF 32-bit little-endian machine 1234", "script (#!)", "not a program".
std::string DescribeFormat(const ProgramFormat& format);

// Whether a program of `format` runs where `runtime` runs: an ELF file of the same class,
// byte order and machine, or a script.
bool RunsBeside(const ProgramFormat& runtime, const ProgramFormat& format);

}  // namespace unattended
