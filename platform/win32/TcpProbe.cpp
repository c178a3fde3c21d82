// The reachability probe on Windows: Windows Sockets 1.1 started and cleaned up around one
// blocking connect to a dotted IPv4 address.
#include "platform/TcpProbe.h"

#include "platform/win32/WindowsApi.h"
// After windows.h, which WIN32_LEAN_AND_MEAN leaves without the sockets.
#include <winsock2.h>

namespace platform {

bool ProbeTcpConnect(const char* dottedAddress, int port) {
  if (dottedAddress == nullptr || port <= 0 || port > 65535) return false;
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;

  // The address is connected to as it is written: a reverse name look-up would only add a DNS
  // delay, and fail for servers without a reverse entry that are reachable all the same.
  bool connected = false;
  sockaddr_in address;
  ZeroMemory(&address, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = inet_addr(dottedAddress);
  if (address.sin_addr.s_addr != INADDR_NONE) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
      connected = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      closesocket(s);
    }
  }
  WSACleanup();
  return connected;
}

}  // namespace platform
