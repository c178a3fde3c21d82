// Linux poller: an epoll set kept in step with the dispatcher's registrations, so that waiting
// costs the same with ten or ten thousand idle connections.
#include "XmlRpcPoller.h"

#include "XmlRpcUtil.h"

#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <unordered_map>

namespace XmlRpc {

namespace {

class EpollPoller : public XmlRpcPoller {
public:
  EpollPoller() : _epfd(-1), _events(256) {}
  ~EpollPoller() override {
    if (_epfd >= 0) ::close(_epfd);
  }

  void watch(int fd, unsigned events) override {
    std::unordered_map<int, unsigned>::iterator it = _watched.find(fd);
    if (events == 0) {
      if (it == _watched.end()) return;
      // Fails harmlessly when the descriptor was closed already: the kernel forgot it then.
      if (_epfd >= 0) ::epoll_ctl(_epfd, EPOLL_CTL_DEL, fd, nullptr);
      _watched.erase(it);
      _refused.erase(fd);
      return;
    }
    if (it != _watched.end() && it->second == events) return;
    if (_epfd < 0 && (_epfd = ::epoll_create1(EPOLL_CLOEXEC)) < 0) {
      // Out of descriptors, most likely: the source is told its socket failed.
      XmlRpcUtil::error("XmlRpcDispatch: could not create an epoll set (error %d).", errno);
      _watched[fd] = events;
      _refused[fd] = events;
      return;
    }
    struct epoll_event ev = {};
    ev.events = ((events & XmlRpcDispatch::ReadableEvent) ? EPOLLIN : 0u) |
                ((events & XmlRpcDispatch::WritableEvent) ? EPOLLOUT : 0u);
    ev.data.fd = fd;
    // A descriptor closed and reopened under the same number behind our back is registered anew.
    int op = it == _watched.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    int rc = ::epoll_ctl(_epfd, op, fd, &ev);
    if (rc != 0 && (errno == EEXIST || errno == ENOENT))
      rc = ::epoll_ctl(_epfd, errno == EEXIST ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    _watched[fd] = events;
    // A descriptor epoll refuses (closed, or no socket) is reported as failed at every wait, as
    // poll would, so that its source learns of it instead of waiting for ever.
    if (rc != 0)
      _refused[fd] = events;
    else
      _refused.erase(fd);
  }

  bool wait(double timeoutSeconds, std::vector<Ready>& ready) override {
    ready.clear();
    for (const auto& r : _refused)
      if (_watched.count(r.first))
        ready.push_back({r.first, readyEvents(r.second, false, false, true, false)});
    int ms = ready.empty() ? timeoutMs(timeoutSeconds) : 0;
    int n;
    if (_epfd < 0) {
      n = ::poll(nullptr, 0, ms);  // nothing watched yet: a plain sleep
    } else {
      n = ::epoll_wait(_epfd, _events.data(), static_cast<int>(_events.size()), ms);
    }
    if (n < 0) return errno == EINTR;
    for (int i = 0; i < n && _epfd >= 0; ++i) {
      const struct epoll_event& e = _events[std::size_t(i)];
      std::unordered_map<int, unsigned>::const_iterator w = _watched.find(e.data.fd);
      if (w == _watched.end()) continue;
      unsigned events =
          readyEvents(w->second, (e.events & EPOLLIN) != 0, (e.events & EPOLLOUT) != 0,
                      (e.events & EPOLLERR) != 0, (e.events & EPOLLHUP) != 0);
      if (events != 0) ready.push_back({e.data.fd, events});
    }
    return true;
  }

private:
  int _epfd;                                // made on the first registration
  std::vector<struct epoll_event> _events;  // what one wait can report; the rest comes next time
  std::unordered_map<int, unsigned> _watched;
  std::unordered_map<int, unsigned> _refused;
};

}  // namespace

std::unique_ptr<XmlRpcPoller> XmlRpcPoller::create() {
  return std::unique_ptr<XmlRpcPoller>(new EpollPoller());
}

}  // namespace XmlRpc
