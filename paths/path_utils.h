// Functions on DOS path texts: parent, join, depth, existence, directory contents,
// locating a file, whether a drive responds, making a directory with its parents.
#pragma once

#include <string>

#include "platform/io_status.h"

namespace paths {

std::string ParentDir(std::string path);
std::string JoinPath(std::string directory, std::string name);
int PathDepth(std::string path);
int PathExists(std::string path);
int AnyMatch(std::string directory, std::string pattern);
std::string FindFile(std::string directory, std::string name);
int DriveResponds(std::string path);  // 1, 0, or -1 when it does not start with a letter
// 1 when the directory is there afterwards; `failure`, when given, gets why the last
// directory could not be made.
[[nodiscard]] int MakePath(std::string path, platform::Result* failure = nullptr);

}  // namespace paths
