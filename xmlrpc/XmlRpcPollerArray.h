// The poller over an array of descriptors (poll and WSAPoll): the array is kept between waits and
// changed only where registrations change. Included by the backend files after their system
// headers; Api supplies the array element type and the wait itself.
#ifndef XMLRPC_XMLRPCPOLLERARRAY_H
#define XMLRPC_XMLRPCPOLLERARRAY_H

#include "XmlRpcPoller.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace XmlRpc {

// Api: PollFd (with fd, events, revents), static PollFd entry(int fd), and
// static int poll(PollFd* fds, std::size_t n, int timeoutMs) returning the count of ready
// entries, 0 also when interrupted, negative on failure.
template <class Api>
class XmlRpcArrayPoller : public XmlRpcPoller {
public:
  void watch(int fd, unsigned events) override {
    typename std::unordered_map<int, std::size_t>::iterator it = _index.find(fd);
    if (events == 0) {
      if (it == _index.end()) return;
      // The last entry takes the place of the one that goes.
      std::size_t i = it->second, last = _fds.size() - 1;
      if (i != last) {
        _fds[i] = _fds[last];
        _wanted[i] = _wanted[last];
        _index[int(_fds[i].fd)] = i;
      }
      _fds.pop_back();
      _wanted.pop_back();
      _index.erase(fd);
      return;
    }
    std::size_t i;
    if (it != _index.end()) {
      i = it->second;
    } else {
      i = _fds.size();
      _fds.push_back(Api::entry(fd));
      _wanted.push_back(0);
      _index[fd] = i;
    }
    _wanted[i] = events;
    _fds[i].events = static_cast<short>(((events & XmlRpcDispatch::ReadableEvent) ? POLLIN : 0) |
                                        ((events & XmlRpcDispatch::WritableEvent) ? POLLOUT : 0));
  }

  bool wait(double timeoutSeconds, std::vector<Ready>& ready) override {
    ready.clear();
    for (auto& f : _fds) f.revents = 0;
    int n = Api::poll(_fds.data(), _fds.size(), timeoutMs(timeoutSeconds));
    if (n <= 0) return n == 0;
    for (std::size_t i = 0; i < _fds.size(); ++i) {
      short r = _fds[i].revents;
      if (r == 0) continue;
      unsigned events = readyEvents(_wanted[i], (r & POLLIN) != 0, (r & POLLOUT) != 0,
                                    (r & (POLLERR | POLLNVAL)) != 0, (r & POLLHUP) != 0);
      if (events != 0) ready.push_back({int(_fds[i].fd), events});
    }
    return true;
  }

private:
  std::vector<typename Api::PollFd> _fds;
  std::vector<unsigned> _wanted;                // the dispatcher's event bits of each entry of _fds
  std::unordered_map<int, std::size_t> _index;  // descriptor -> position in _fds
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCPOLLERARRAY_H
