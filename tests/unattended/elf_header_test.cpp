// The program format of a file's first bytes: ELF class, byte order, type and machine, a
// "#!" script, or nothing that runs; and which of them run beside a runtime.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "unattended/elf_header.h"

namespace {

using unattended::ProgramKind;

// An ELF header's first 20 bytes: class (1/2), data (1/2), type and machine.
std::vector<std::uint8_t> Elf(int elf_class, int data, std::uint16_t type, std::uint16_t machine) {
  std::vector<std::uint8_t> head = {
      0x7f, 'E', 'L', 'F', static_cast<std::uint8_t>(elf_class), static_cast<std::uint8_t>(data),
      1};
  head.resize(unattended::kProgramHeadSize, 0);
  auto put = [&](std::size_t at, std::uint16_t value) {
    const auto low = static_cast<std::uint8_t>(value & 0xff);
    const auto high = static_cast<std::uint8_t>(value >> 8);
    head[at] = data == 1 ? low : high;
    head[at + 1] = data == 1 ? high : low;
  };
  put(16, type);
  put(18, machine);
  return head;
}

// A header one byte short of the machine field.
std::vector<std::uint8_t> CutShort() {
  std::vector<std::uint8_t> head = Elf(2, 1, 2, 62);
  head.pop_back();
  return head;
}

std::vector<std::uint8_t> Text(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

TEST(ProgramFormat, ReadsClassByteOrderTypeAndMachine) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> head;
    const char* described;
    bool runs_beside_x86_64;
  } cases[] = {
      {"x86-64 executable", Elf(2, 1, 2, 62), "ELF 64-bit x86-64", true},
      {"x86-64 PIE", Elf(2, 1, 3, 62), "ELF 64-bit x86-64", true},
      {"AArch64", Elf(2, 1, 2, 183), "ELF 64-bit AArch64", false},
      {"i386", Elf(1, 1, 2, 3), "ELF 32-bit x86 (i386)", false},
      {"32-bit x86-64 class", Elf(1, 1, 2, 62), "ELF 32-bit x86-64", false},
      {"big-endian PowerPC64", Elf(2, 2, 2, 21), "ELF 64-bit big-endian PowerPC64", false},
      {"unknown machine", Elf(2, 1, 2, 4321), "ELF 64-bit little-endian machine 4321", false},
      {"relocatable object", Elf(2, 1, 1, 62), "not a program", false},
      {"core file", Elf(2, 1, 4, 62), "not a program", false},
      {"bad class", Elf(3, 1, 2, 62), "not a program", false},
      {"cut short", CutShort(), "not a program", false},
      {"script", Text("#!/bin/sh\nexit 0\n"), "script (#!)", true},
      {"text file", Text("just some text, long enough for a header\n"), "not a program", false},
      {"empty", {}, "not a program", false},
  };
  const unattended::ProgramFormat runtime = unattended::ReadProgramFormat(Elf(2, 1, 2, 62));
  ASSERT_EQ(runtime.kind, ProgramKind::kElf);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unattended::ProgramFormat format = unattended::ReadProgramFormat(c.head);
    EXPECT_EQ(unattended::DescribeFormat(format), c.described);
    EXPECT_EQ(unattended::RunsBeside(runtime, format), c.runs_beside_x86_64);
  }
  // Beside a runtime that is no program, only scripts run.
  const unattended::ProgramFormat none = unattended::ReadProgramFormat(Text("not a program"));
  EXPECT_FALSE(unattended::RunsBeside(none, runtime));
  EXPECT_TRUE(unattended::RunsBeside(none, unattended::ReadProgramFormat(Text("#!/bin/sh"))));
}

}  // namespace
