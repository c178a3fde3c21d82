// What the socket layer does the same on every platform: draining reads, resumable writes and the
// text of an error. The system calls themselves live in XmlRpcSocketPosix.cpp / ...Win32.cpp.
#include "XmlRpcSocket.h"

#include "XmlRpcSocketIo.h"
#include "XmlRpcUtil.h"

#include <climits>
#include <cstdio>

namespace XmlRpc {

std::string XmlRpcSocket::dottedAddress(unsigned long address) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (address >> 24) & 255, (address >> 16) & 255,
                (address >> 8) & 255, address & 255);
  return text;
}

bool XmlRpcSocket::nbRead(int fd, std::string& s, bool* eof, std::size_t maxSize) {
  const std::size_t kReadBufSize = 4096;
  char readBuf[kReadBufSize];
  *eof = false;

  while (!*eof && s.size() < maxSize) {
    long n = socket_io::recvSome(fd, readBuf, kReadBufSize - 1);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", int(n));
    if (n > 0) {
      s.append(readBuf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      *eof = true;
    } else {
      return nonFatalError();
    }
  }
  return true;
}

bool XmlRpcSocket::nbWrite(int fd, const std::string& s, int* bytesSoFar) {
  if (*bytesSoFar < 0 || static_cast<std::size_t>(*bytesSoFar) > s.size()) return false;
  const char* sp = s.data() + *bytesSoFar;
  std::size_t nToWrite = s.size() - static_cast<std::size_t>(*bytesSoFar);

  while (nToWrite > 0) {
    // One call never asks for more than an int can count.
    std::size_t chunk = nToWrite > std::size_t(INT_MAX) ? std::size_t(INT_MAX) : nToWrite;
    long n = socket_io::sendSome(fd, sp, chunk);
    XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", int(n));
    if (n <= 0) return nonFatalError();  // would block: the caller waits until writable
    sp += n;
    *bytesSoFar += int(n);
    nToWrite -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string XmlRpcSocket::getErrorMsg() { return getErrorMsg(getError()); }

std::string XmlRpcSocket::getErrorMsg(int error) {
  char err[60];
  std::snprintf(err, sizeof err, "error %d", error);
  return err;
}

}  // namespace XmlRpc
