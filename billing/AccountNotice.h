// The "Information compte" notices that admission and metering of applications raise.
#pragma once

#include <cstddef>

struct SWParam;

extern const char kAccountNoticeTitle[];

// Formats the text with the application's name into a buffer of bufferSize characters (cut, not
// overflowed, if the name is too long) and makes the notice record from it.
SWParam* MakeAccountNotice(const char* format, const char* appName, std::size_t bufferSize);
