// The Windows API for the backend's files, with the macros that would rename the
// program's own functions (DeleteFile, CreateFile, RemoveDirectory) taken away: the
// backend calls the W functions by their full names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef CreateFile
#undef RemoveDirectory
#undef CreateDirectory
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
