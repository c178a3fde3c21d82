// vorlend-server: the café's account server and its administration commands.
#include <string>
#include <vector>

#include "server/Commands.h"

int main(int argc, char** argv) {
  return vorlend_server::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
