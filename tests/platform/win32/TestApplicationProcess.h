// Starts the test application (TestApplication.cpp) under a file name of the test's choosing and
// terminates it when the test is done with it.
#pragma once
#include <string>

#include "platform/win32/WindowsApi.h"

class TestApplicationProcess {
public:
  // Copies the program to a fresh temporary folder as `exeName` and starts it there. Started()
  // tells whether that worked.
  explicit TestApplicationProcess(const std::string& exeName, int lifetimeSeconds = 120);
  ~TestApplicationProcess();
  TestApplicationProcess(const TestApplicationProcess&) = delete;
  TestApplicationProcess& operator=(const TestApplicationProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }
  // Waits at most `ms` for the process to end; its exit code, or STILL_ACTIVE.
  DWORD WaitForExit(DWORD ms) const;

private:
  std::string folder_;
  std::string path_;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};
