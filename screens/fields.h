// Data file fields as C texts for the console's formats: a field read from a hand-made
// file may lack its terminator, so it is copied up to the terminator or the field's end.
#pragma once

#include <cstddef>
#include <string>

#include "records/records.h"

namespace screens {

template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(records::FieldText(field));
}

}  // namespace screens
