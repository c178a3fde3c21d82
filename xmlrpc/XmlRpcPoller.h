// Waiting on many sockets at once, one implementation per platform (epoll, WSAPoll, poll), chosen
// by the build. The dispatcher tells it only what changed, so a pass costs nothing per idle socket.
#ifndef XMLRPC_XMLRPCPOLLER_H
#define XMLRPC_XMLRPCPOLLER_H

#include "XmlRpcDispatch.h"

#include <memory>
#include <vector>

namespace XmlRpc {

class XmlRpcPoller {
public:
  // events: the dispatcher's bits (XmlRpcDispatch::ReadableEvent, WritableEvent, Exception).
  struct Ready {
    int fd;
    unsigned events;
  };

  // The platform's poller.
  static std::unique_ptr<XmlRpcPoller> create();

  virtual ~XmlRpcPoller() {}

  // Sets the events watched on fd; 0 stops watching it. Setting the same events again is free.
  virtual void watch(int fd, unsigned events) = 0;

  // Waits until a watched descriptor is ready or timeoutSeconds has passed (negative: no limit),
  // and fills ready with one entry per ready descriptor. False when waiting failed; a wait cut
  // short by a signal is no failure.
  virtual bool wait(double timeoutSeconds, std::vector<Ready>& ready) = 0;

protected:
  // The limit in whole milliseconds, rounded up, so that a short positive limit does not turn
  // into a busy loop; -1 for none.
  static int timeoutMs(double timeoutSeconds);

  // What a descriptor that wants the events in wanted is told. A failed connect or a broken socket
  // is an exceptional condition, reported alone to a source that watches for it; to others it
  // shows as readable and writable, so that their next read or write meets the error.
  static unsigned readyEvents(unsigned wanted, bool in, bool out, bool error, bool hangup);
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCPOLLER_H
