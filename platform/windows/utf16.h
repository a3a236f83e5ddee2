// UTF-8 inside the program, UTF-16 at every Windows call: the one conversion between the
// two. Pure (no system header), so that it is tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace platform::windows {

// The UTF-16 of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD. Code
// units are held in wchar_t, 16 bits wide on Windows.
std::wstring Wide(std::string_view utf8);
// The UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);
// Whether the text is valid UTF-8 that Wide() converts without a replacement: a name
// that is not must be refused rather than create a file of another name.
bool IsValidUtf8(std::string_view text);

}  // namespace platform::windows
