// The two calls the platform-neutral read and write loops of XmlRpcSocket are built on, supplied
// by the platform's socket file (XmlRpcSocketPosix.cpp or XmlRpcSocketWin32.cpp).
#ifndef XMLRPC_XMLRPCSOCKETIO_H
#define XMLRPC_XMLRPCSOCKETIO_H

#include <cstddef>

namespace XmlRpc {
namespace socket_io {

// One recv / send of at most n bytes: the count moved, 0 at the end of the stream (recv), or a
// negative value with the error left for XmlRpcSocket::getError().
long recvSome(int fd, char* buf, std::size_t n);
long sendSome(int fd, const char* buf, std::size_t n);

}  // namespace socket_io
}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSOCKETIO_H
