/*
 * Sets or replaces one variable in the process environment through setenv.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

bool SetEnvironment(const std::string& name, const std::string& value) {
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace platform
