// Standard output into a temporary file: the descriptor is swapped under stdio, so direct writes
// and buffered ones both land there.
#include "support/CapturedStdout.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/WaitFor.h"

CapturedStdout::CapturedStdout() {
  std::fflush(stdout);
  char path[] = "/tmp/vorlend-stdout-XXXXXX";
  fd_ = mkstemp(path);
  path_ = path;
  saved_ = dup(STDOUT_FILENO);
  dup2(fd_, STDOUT_FILENO);
}

CapturedStdout::~CapturedStdout() {
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  close(fd_);
  unlink(path_.c_str());
}

std::string CapturedStdout::Text(std::size_t lines) {
  std::string all;
  WaitFor(
      [&] {
        std::fflush(stdout);
        std::ifstream f(path_);
        std::stringstream s;
        s << f.rdbuf();
        all = s.str();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) >= lines;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(10));
  return all;
}
