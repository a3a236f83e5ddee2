// Where the build writes: checked before anything is made, so that a bad output path
// costs nothing and never overwrites an input.
#pragma once

#include <string>
#include <vector>

namespace pack {

// The file that the build writes: its folder must exist, it must not be a directory, and
// it must not be the same file (device and inode, links followed) as any of `inputs` or
// any file below the input directories `input_trees`. False with the reason.
[[nodiscard]] bool CheckOutputFile(const std::string& output,
                                   const std::vector<std::string>& inputs,
                                   const std::vector<std::string>& input_trees, std::string& error);

}  // namespace pack
