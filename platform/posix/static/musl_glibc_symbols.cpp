// The two glibc symbols that GCC's static C++ libraries refer to when the runtime is
// linked against musl. libstdc++.a and libgcc_eh.a are built on glibc: the runtime takes
// their exception handling, std::filesystem and string code as they are (none of it
// depends on a structure that differs between the two libraries on x86-64), and these
// give what glibc would.
#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// glibc 2.32: nonzero while the process has one thread, so that reference counts may skip
// their atomic operations. musl keeps no such flag; zero (maybe several threads) makes
// libstdc++ always count atomically, which is right in every case.
extern char __libc_single_threaded;
char __libc_single_threaded = 0;

// glibc 2.35: the loaded object holding an address and its PT_GNU_EH_FRAME segment. The
// unwinder (libgcc_eh.a) asks it for the exception tables of every frame it unwinds
// through; -1 would make each throw end the program. The structure is glibc's x86-64
// one, which libgcc was compiled with.
struct dl_find_object {
  unsigned long long dlfo_flags;
  void* dlfo_map_start;
  void* dlfo_map_end;
  struct link_map* dlfo_link_map;
  void* dlfo_eh_frame;
  unsigned long long dlfo_reserved[7];
};
static_assert(sizeof(dl_find_object) == 96, "glibc's x86-64 layout");

int _dl_find_object(void* address, dl_find_object* result);

}  // extern "C"

namespace {

struct Search {
  std::uintptr_t address;
  dl_find_object* result;
  bool found;
};

// musl's dl_iterate_phdr lists the program itself in a static program (from its auxiliary
// vector) and every loaded object in a dynamic one.
int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  std::uintptr_t start = UINTPTR_MAX;
  std::uintptr_t end = 0;
  bool holds = false;
  void* eh_frame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      const std::uintptr_t last = first + segment.p_memsz;
      if (first < start) start = first;
      if (last > end) end = last;
      if (search->address >= first && search->address < last) holds = true;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      eh_frame = reinterpret_cast<void*>(first);
    }
  }
  if (!holds) return 0;
  search->found = eh_frame != nullptr;
  *search->result = {};
  search->result->dlfo_map_start = reinterpret_cast<void*>(start);
  search->result->dlfo_map_end = reinterpret_cast<void*>(end);
  search->result->dlfo_eh_frame = eh_frame;
  return 1;
}

}  // namespace

// An address in no object, or in one without exception tables, is not found: the unwinder
// then knows no frame there, as it knows none of code without tables.
int _dl_find_object(void* address, dl_find_object* result) {
  Search search{reinterpret_cast<std::uintptr_t>(address), result, false};
  (void)dl_iterate_phdr(VisitObject, &search);  // the visitor's 1 stops at the holder
  return search.found ? 0 : -1;
}
