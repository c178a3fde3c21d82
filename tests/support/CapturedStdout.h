// Standard output redirected into a file for the length of a scope: what the Linux notice sink
// writes for the customer, read back by the test.
#pragma once
#include <cstddef>
#include <string>

class CapturedStdout {
public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // What was written so far, once it holds at least `lines` lines (notice threads write late) or a
  // generous time has passed. Output stays captured.
  std::string Text(std::size_t lines = 0);

private:
  std::string path_;
  int fd_ = -1;
  int saved_ = -1;
};
