// The calling thread's character conversions in UTF-8 for a while: libarchive converts
// names between the locale's character set and the UTF-8 of pax headers, and the names
// the builder packs are UTF-8 whatever the program's own locale is.
#pragma once

#include <memory>

namespace platform {

// While it lives, the thread that made it converts characters as UTF-8; other threads
// are not affected. Nothing changes where the system has no UTF-8 locale.
class Utf8ThreadLocale {
 public:
  Utf8ThreadLocale();
  ~Utf8ThreadLocale();
  Utf8ThreadLocale(const Utf8ThreadLocale&) = delete;
  Utf8ThreadLocale& operator=(const Utf8ThreadLocale&) = delete;

 private:
  struct Saved;  // the backend's: what to put back
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform
