// Small helpers over the Windows file API on UTF-8 host paths, shared by the backend's
// files: opening, positioned reads and writes, sizes, attributes, the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows/unique_handle.h"

namespace platform::windows {

// CreateFileW on a UTF-8 path, shared for reading and writing by others (as POSIX files
// are), never inheritable.
UniqueHandle OpenHostFile(const std::string& path, DWORD access, DWORD disposition,
                          DWORD flags = FILE_ATTRIBUTE_NORMAL);
// Whole transfers at an offset; false (GetLastError set) when they came up short.
bool ReadAt(HANDLE file, std::int64_t offset, void* buffer, std::size_t bytes);
bool WriteAt(HANDLE file, std::int64_t offset, const void* buffer, std::size_t bytes);
// The attributes at a path (links followed by the caller's choice of API), or nothing.
std::optional<DWORD> AttributesOf(const std::string& path);
bool IsDirectoryPath(const std::string& path);
// An environment variable as UTF-8; nothing when unset.
std::optional<std::string> Environment(const std::string& name);
// A host path with '/' written as '\'.
std::string BackslashPath(std::string path);
// The full path of a file or directory with links and junctions resolved (as realpath
// does), or empty when it does not exist.
std::string FinalPath(const std::string& path);
// Whether a host path is absolute: "X:\..." or "\\server\...".
bool IsAbsoluteHostPath(const std::string& path);

}  // namespace platform::windows
