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
  if (error && (wanted & 4) != 0) return 4;
  unsigned ready = 0;
  if ((wanted & 1) != 0 && (in || hangup || error)) ready |= 1;
  if ((wanted & 2) != 0 && (out || hangup || error)) ready |= 2;
  return ready;
}

}  // namespace XmlRpc
