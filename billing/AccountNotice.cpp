// The "Information compte" notices that admission and metering of applications raise.
#include "billing/AccountNotice.h"

#include "enforce/Notices.h"

#include <cstdio>
#include <vector>

const char kAccountNoticeTitle[] = "Information compte";

SWParam* MakeAccountNotice(const char* format, const char* appName, std::size_t bufferSize) {
  std::vector<char> text(bufferSize, '\0');
  std::snprintf(text.data(), text.size(), format, appName);
  return new SWParam(text.data(), kAccountNoticeTitle);
}
