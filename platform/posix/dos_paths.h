// The DOS path helpers; this backend provides the current drive and the case-insensitive
// directory search.
#pragma once

#include "platform/shared/dos_paths.h"
