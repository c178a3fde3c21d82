// What every poller shares: the time limit of a wait and the events a ready descriptor reports.
#include "XmlRpcPoller.h"

#include <climits>
#include <cmath>

namespace XmlRpc {

int XmlRpcPoller::timeoutMs(double timeoutSeconds) {
  if (timeoutSeconds < 0.0) return -1;
  double ms = std::ceil(timeoutSeconds * 1000.0);
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

unsigned XmlRpcPoller::readyEvents(unsigned wanted, bool in, bool out, bool error, bool hangup) {
  if (error && (wanted & XmlRpcDispatch::Exception) != 0) return XmlRpcDispatch::Exception;
  unsigned ready = 0;
  if ((wanted & XmlRpcDispatch::ReadableEvent) != 0 && (in || hangup || error))
    ready |= XmlRpcDispatch::ReadableEvent;
  if ((wanted & XmlRpcDispatch::WritableEvent) != 0 && (out || hangup || error))
    ready |= XmlRpcDispatch::WritableEvent;
  return ready;
}

}  // namespace XmlRpc
