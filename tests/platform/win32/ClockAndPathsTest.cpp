// Sleep and the tick count, the current directory and the Windows spelling of the service command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win32/WindowsApi.h"

using namespace platform;

TEST(Win32Clock, TheTickCountMovesAcrossASleep) {
  const std::uint32_t before = TickCountMilliseconds();
  SleepMilliseconds(100);
  // A lower bound only (the tick has a resolution of some milliseconds; a busy machine may add).
  EXPECT_GE(TickCountMilliseconds() - before, 80u);
}

TEST(Win32Paths, TheCurrentDirectoryMustFitWithItsTerminator) {
  char expected[1024];
  const DWORD length = GetCurrentDirectoryA(sizeof expected, expected);
  ASSERT_GT(length, 0u);

  char path[1024];
  EXPECT_EQ(GetCurrentDirectoryPath(path, sizeof path), length);
  EXPECT_STREQ(path, expected);
  EXPECT_EQ(GetCurrentDirectoryPath(path, length + 1), length);
  EXPECT_EQ(GetCurrentDirectoryPath(path, length), 0u);
  EXPECT_EQ(GetCurrentDirectoryPath(path, 0), 0u);
  EXPECT_EQ(GetCurrentDirectoryPath(nullptr, sizeof path), 0u);
}

TEST(Win32Paths, TheServiceCommandIsSpeltTheWindowsWay) {
  EXPECT_EQ(PathSeparator(), '\\');
  EXPECT_STREQ(ServiceExecutableName(), "vorlend.exe");
}
