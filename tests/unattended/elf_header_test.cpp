// The program format of a file's first bytes: ELF class, byte order, type and machine, a
// Windows PE executable's machine, a "#!" script, or nothing that runs; and which of them
// run beside a runtime.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "unattended/elf_header.h"

namespace {

using unattended::ProgramKind;

// An ELF header's first 20 bytes: class (1/2), data (1/2), type and machine.
std::vector<std::uint8_t> Elf(int elf_class, int data, std::uint16_t type, std::uint16_t machine) {
  // The first seven bytes are written as they stand: four of magic, the class, the data byte, and
  // version 1. Casting `elf_class` and `data` without a range check lets a row ask for a class
  // that does not exist, such as 3.
  std::vector<std::uint8_t> head = {
      0x7f, 'E', 'L', 'F', static_cast<std::uint8_t>(elf_class), static_cast<std::uint8_t>(data),
      1};
  // Twenty bytes end exactly after the machine field (18 + 2), so taking even one away cuts into
  // it.
  head.resize(20, 0);
  auto put = [&](std::size_t at, std::uint16_t value) {
    const auto low = static_cast<std::uint8_t>(value & 0xff);
    const auto high = static_cast<std::uint8_t>(value >> 8);
    // The field's byte order follows the header's own data byte: machine 21 (0x0015) is stored as
    // 15 00 with data 1 and as 00 15 with data 2.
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
  // The byte dropped is the zero high half of machine 62; the 62 itself is still there at offset
  // 18, so the length alone must make the reader refuse the header.
  head.pop_back();
  return head;
}

std::vector<std::uint8_t> Text(const char* text) {
  // The terminating zero is left out, so "#!/bin/sh" gives nine bytes, fewer than an ELF header's
  // twenty.
  return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

// Each row's bytes are read once, and the result is checked both for its description and for
// running beside an x86-64 ELF runtime. Types 2 and 3 count as programs, 1 and 4 do not; machine
// 62 in a 32-bit class is described but does not run beside the 64-bit runtime.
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
  // An assertion that ends the test, since every row below is compared with this runtime.
  ASSERT_EQ(runtime.kind, ProgramKind::kElf);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unattended::ProgramFormat format = unattended::ReadProgramFormat(c.head);
    EXPECT_EQ(unattended::DescribeFormat(format), c.described);
    EXPECT_EQ(unattended::RunsBeside(runtime, format), c.runs_beside_x86_64);
  }
  // Beside a runtime that is no program, only scripts run.
  const unattended::ProgramFormat none = unattended::ReadProgramFormat(Text("not a program"));
  // The runtime is the first argument and the program the second; here even a valid x86-64 ELF is
  // refused.
  EXPECT_FALSE(unattended::RunsBeside(none, runtime));
  EXPECT_TRUE(unattended::RunsBeside(none, unattended::ReadProgramFormat(Text("#!/bin/sh"))));
}

// A PE file: the DOS header with e_lfanew at 0x3c, "PE\0\0" there, the COFF header's
// machine and characteristics, the optional header's magic; `size` bytes in all.
struct PeHead {
  // The defaults together make a valid x86-64 executable, so a row names just the fields in which
  // it differs.
  std::uint16_t machine = 0x8664;
  std::uint16_t magic = 0x20b;             // PE32+; 0x10b PE32
  std::uint16_t characteristics = 0x0022;  // executable image, large address aware
  std::uint32_t pe_offset = 0x80;
  // Two characters are copied from it, so it must hold at least two; the two zeros after them come
  // from the zero-filled buffer.
  const char* signature = "PE";
  std::size_t size = 0x200;
};
std::vector<std::uint8_t> Pe(const PeHead& p) {
  std::vector<std::uint8_t> head(p.size, 0);
  auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    // Low byte first, as PE stores its numbers: 0x8664 becomes 64 86. Bytes past the end of the
    // buffer are dropped.
    for (int i = 0; i < bytes && at + static_cast<std::size_t>(i) < head.size(); ++i)
      head[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  head[0] = 'M';
  head[1] = 'Z';
  // Written even when it points outside the buffer, so that the reader has to check the offset
  // itself.
  put(0x3c, p.pe_offset, 4);
  // The 26 bytes are the signature (4), the COFF header (20) and the magic (2). The offset is
  // widened before the addition, since 0xffffffff + 26 would wrap to 25 in 32 bits. With 0x1f0 the
  // sum is 522, over the default 512, and no PE header is written.
  if (std::size_t{p.pe_offset} + 26 <= head.size()) {
    head[p.pe_offset] = static_cast<std::uint8_t>(p.signature[0]);
    head[p.pe_offset + 1] = static_cast<std::uint8_t>(p.signature[1]);
    put(p.pe_offset + 4, p.machine, 2);
    // Characteristics are the last two bytes of the COFF header: 4 + 18 = 22.
    put(p.pe_offset + 22, p.characteristics, 2);
    put(p.pe_offset + 24, p.magic, 2);
  }
  return head;
}

// Every row is tried beside two runtimes, and no row runs beside both: a script goes with the ELF
// runtime alone. The DLL row adds 0x2000 to the default characteristics, the object row lacks the
// 0x0002 of an executable image, and machine 0x1234 is described in decimal, 4660.
TEST(ProgramFormat, ReadsAWindowsProgramsMachineAndRunsItBesideItsOwnKindOnly) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> head;
    const char* described;
    bool runs_beside_windows;  // a Windows x86-64 runtime
    bool runs_beside_linux;    // an ELF x86-64 runtime
  } cases[] = {
      {"x86-64 executable", Pe({}), "Windows PE32+ x86-64", true, false},
      {"header far into the file", Pe({.pe_offset = 0xe00, .size = 4096}), "Windows PE32+ x86-64",
       true, false},
      {"i386", Pe({.machine = 0x14c, .magic = 0x10b}), "Windows PE32 x86 (i386)", false, false},
      {"ARM64", Pe({.machine = 0xaa64}), "Windows PE32+ AArch64", false, false},
      {"unknown machine", Pe({.machine = 0x1234}), "Windows PE32+ machine 4660", false, false},
      {"a DLL", Pe({.characteristics = 0x2022}), "not a program", false, false},
      {"an object, no executable image", Pe({.characteristics = 0x0020}), "not a program", false,
       false},
      {"no PE signature", Pe({.signature = "NE"}), "not a program", false, false},
      {"bad optional header", Pe({.magic = 0x107}), "not a program", false, false},
      {"e_lfanew past the bytes read", Pe({.pe_offset = 0x1f0}), "not a program", false, false},
      {"e_lfanew at the end of numbers", Pe({.pe_offset = 0xffffffff}), "not a program", false,
       false},
      {"a DOS program", Pe({.pe_offset = 0, .size = 64}), "not a program", false, false},
      {"ELF x86-64", Elf(2, 1, 2, 62), "ELF 64-bit x86-64", false, true},
      {"script", Text("#!/bin/sh\nexit 0\n"), "script (#!)", false, true},
  };
  const unattended::ProgramFormat windows = unattended::ReadProgramFormat(Pe({}));
  const unattended::ProgramFormat linux = unattended::ReadProgramFormat(Elf(2, 1, 2, 62));
  ASSERT_EQ(windows.kind, ProgramKind::kPe);
  // Compared as C strings, by their characters and not by their addresses.
  EXPECT_STREQ(unattended::TargetOf(windows), "windows");
  EXPECT_STREQ(unattended::TargetOf(linux), "linux");
  EXPECT_STREQ(unattended::TargetOf(unattended::ReadProgramFormat(Text("text"))), "unknown");
  for (const auto& c : cases) {
    // Names the row in a failure message; the expectations do not stop the loop, so one run
    // reports every row that fails.
    SCOPED_TRACE(c.name);
    const unattended::ProgramFormat format = unattended::ReadProgramFormat(c.head);
    EXPECT_EQ(unattended::DescribeFormat(format), c.described);
    EXPECT_EQ(unattended::RunsBeside(windows, format), c.runs_beside_windows);
    EXPECT_EQ(unattended::RunsBeside(linux, format), c.runs_beside_linux);
  }
}

}  // namespace
