// Builds a distribution program: a copy of the runtime followed by the data file made from
// a description, with one payload per disk.
#pragma once

#include <string>
#include <vector>

namespace pack {

// The system a distribution runs on: its runtime and stub are programs of that system,
// and its folders take the names that system takes.
enum class Target { kLinux, kWindows };

struct BuildOptions {
  std::string description;  // the TOML description
  std::string output;       // the program to write
  std::string runtime;      // the quenby runtime copied in front of the data file
  std::string stub;         // the quenby-sfx stub that payloads are built from
  Target target = Target::kLinux;
  int jobs = 0;  // payloads packed at once: 0 for one per hardware thread (capped)
  // Receives the notes of the build (the plan of a Tree spread over diskettes), when given.
  std::vector<std::string>* notes = nullptr;
};

// Checks the whole description first, then writes the output beside its final name and
// renames it into place only when it is complete (mode 0755). Nothing is left behind on
// failure. False with `error` naming the file and the reason.
[[nodiscard]] bool BuildProgram(const BuildOptions& options, std::string& error);

}  // namespace pack
