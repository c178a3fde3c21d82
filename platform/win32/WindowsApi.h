// Inside the Windows platform only: the Windows headers, always with their ANSI ("A") names, and
// without the min/max macros that would break the standard library.
#pragma once

#undef UNICODE
#undef _UNICODE
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
