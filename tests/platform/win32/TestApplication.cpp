// A small Windows program the tests start and the agent terminates: it waits until it is killed,
// or ends by itself with exit code 3 after the seconds given as its argument (default 300), so
// that a test that loses track of it leaves nothing running for long.
#include <cstdlib>

#include "platform/win32/WindowsApi.h"

int main(int argc, char* argv[]) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000);
  return 3;
}
