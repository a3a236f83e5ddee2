// The UTF-8 thread locale through the C run-time's per-thread locales: the universal C
// run-time knows ".UTF8"; where it is refused (the older run-time), nothing changes.
#include <locale.h>
#include <clocale>
#include <string>

#include "platform/utf8_locale.h"

namespace platform {

struct Utf8ThreadLocale::Saved {
  int previous_mode = -1;
  std::string previous_locale;
  bool changed = false;
};

Utf8ThreadLocale::Utf8ThreadLocale() : saved_(std::make_unique<Saved>()) {
  saved_->previous_mode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) saved_->previous_locale = current;
  saved_->changed = std::setlocale(LC_CTYPE, ".UTF8") != nullptr;
}

Utf8ThreadLocale::~Utf8ThreadLocale() {
  if (saved_->changed) std::setlocale(LC_CTYPE, saved_->previous_locale.c_str());
  if (saved_->previous_mode != -1) _configthreadlocale(saved_->previous_mode);
}

}  // namespace platform
