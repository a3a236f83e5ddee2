// The UTF-8 thread locale through newlocale and uselocale.
#include "platform/utf8_locale.h"

#include <locale.h>

namespace platform {

struct Utf8ThreadLocale::Saved {
  locale_t utf8 = nullptr;
  locale_t previous = nullptr;
};

Utf8ThreadLocale::Utf8ThreadLocale() : saved_(std::make_unique<Saved>()) {
  saved_->utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // If newlocale fails, the thread keeps the locale it had and utf8 stays null, which tells the
  // destructor there is nothing to undo.
  if (saved_->utf8 != nullptr) saved_->previous = uselocale(saved_->utf8);
}

Utf8ThreadLocale::~Utf8ThreadLocale() {
  if (saved_->utf8 != nullptr) {
    // The switch back comes first: a locale still in use must not be freed.
    uselocale(saved_->previous);
    freelocale(saved_->utf8);
  }
}

}  // namespace platform
