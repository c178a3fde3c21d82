// The dispatcher's loop. Handlers may add, remove and close sources (their own included) while
// ready sources are handled, so removals during a pass only mark the entry and it is erased
// afterwards. Two indexes (by source, by descriptor) keep every change and every pass independent
// of how many sources are idle.
#include "XmlRpcDispatch.h"

#include "XmlRpcPoller.h"
#include "XmlRpcSource.h"
#include "XmlRpcUtil.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace XmlRpc {

struct XmlRpcDispatch::ReadyList {
  std::vector<XmlRpcPoller::Ready> fds;
};

XmlRpcDispatch::XmlRpcDispatch()
    : _endTime(-1.0),
      _doClear(false),
      _inWork(false),
      _inPass(false),
      _passCount(1),
      _poller(XmlRpcPoller::create()),
      _ready(new ReadyList) {}

XmlRpcDispatch::~XmlRpcDispatch() {}

void XmlRpcDispatch::erase(Entries& entries, SourceList::iterator it) {
  Entries::iterator found = std::find(entries.begin(), entries.end(), it);
  if (found != entries.end()) entries.erase(found);
}

void XmlRpcDispatch::rewatch(int fd) {
  unsigned events = 0;
  std::unordered_map<int, Entries>::iterator f = _byFd.find(fd);
  if (f != _byFd.end())
    for (SourceList::iterator it : f->second) events |= it->_mask;
  _poller->watch(fd, events & (ReadableEvent | WritableEvent | Exception));
}

void XmlRpcDispatch::detach(SourceList::iterator it) {
  int fd = it->_fd;
  if (fd < 0) return;
  it->_fd = -1;
  std::unordered_map<int, Entries>::iterator f = _byFd.find(fd);
  if (f != _byFd.end()) {
    erase(f->second, it);
    if (f->second.empty()) _byFd.erase(f);
  }
  rewatch(fd);
}

void XmlRpcDispatch::attach(SourceList::iterator it) {
  int fd = it->_src != nullptr ? it->_src->getfd() : -1;
  if (fd != it->_fd) {
    detach(it);
    if (fd < 0) return;
    it->_fd = fd;
    _byFd[fd].push_back(it);
  }
  if (fd >= 0) rewatch(fd);
}

void XmlRpcDispatch::addSource(XmlRpcSource* source, unsigned eventMask) {
  _sources.push_back(MonitoredSource(source, eventMask));
  SourceList::iterator it = std::prev(_sources.end());
  it->_pass = _inPass ? _passCount : 0;
  _bySource[source].push_back(it);
  attach(it);
}

XmlRpcDispatch::SourceList::iterator XmlRpcDispatch::findLive(XmlRpcSource* source) {
  std::unordered_map<XmlRpcSource*, Entries>::iterator f = _bySource.find(source);
  if (source == nullptr || f == _bySource.end() || f->second.empty()) return _sources.end();
  return f->second.front();
}

void XmlRpcDispatch::dropEntry(SourceList::iterator it) {
  detach(it);
  std::unordered_map<XmlRpcSource*, Entries>::iterator f = _bySource.find(it->_src);
  if (f != _bySource.end()) {
    erase(f->second, it);
    if (f->second.empty()) _bySource.erase(f);
  }
  if (_inPass) {
    it->_src = nullptr;
    _removed.push_back(it);
  } else {
    _sources.erase(it);
  }
}

void XmlRpcDispatch::removeSource(XmlRpcSource* source) {
  SourceList::iterator it = findLive(source);
  if (it != _sources.end()) dropEntry(it);
}

void XmlRpcDispatch::setSourceEvents(XmlRpcSource* source, unsigned eventMask) {
  SourceList::iterator it = findLive(source);
  if (it == _sources.end()) return;
  it->_mask = eventMask;
  attach(it);
}

void XmlRpcDispatch::work(double timeout) {
  double timeNow = getTime();
  _endTime = (timeout < 0.0) ? -1.0 : (timeNow + timeout);
  _doClear = false;
  _inWork = true;

  while (!_sources.empty()) {
    if (!waitForAndProcessEvents(timeout)) break;

    if (_doClear) {
      closeAll();
      _doClear = false;
    }

    if (_endTime == 0.0) break;  // exit() was called

    if (_endTime > 0.0) {
      double t = getTime();
      if (t > _endTime) break;
      timeout -= (t - timeNow);
      if (timeout < 0.0) timeout = 0.0;
      timeNow = t;
    }
  }
  _inWork = false;
}

void XmlRpcDispatch::exit() { _endTime = 0.0; }

void XmlRpcDispatch::clear() {
  if (_inWork || _inPass)
    _doClear = true;
  else
    closeAll();
}

void XmlRpcDispatch::closeAll() {
  for (const auto& f : _byFd) _poller->watch(f.first, 0);
  _byFd.clear();
  _bySource.clear();
  SourceList closeList;
  closeList.swap(_sources);
  // A source entered twice is closed once: a second close() could reach a deleted object.
  std::unordered_set<XmlRpcSource*> closed;
  for (MonitoredSource& entry : closeList) {
    XmlRpcSource* src = entry._src;
    if (src == nullptr || !closed.insert(src).second) continue;
    src->close();
  }
}

bool XmlRpcDispatch::waitForAndProcessEvents(double timeout) {
  double limit = _endTime < 0.0 ? -1.0 : timeout;
  if (_timerTask) {
    double next = _timerTask();
    if (next >= 0.0 && (limit < 0.0 || next < limit)) limit = next;
  }

  ++_passCount;
  if (!_poller->wait(limit, _ready->fds)) {
    XmlRpcUtil::error("Error in XmlRpcDispatch::work: error in select (%d).", -1);
    return false;
  }

  // Entries that handlers add during the pass wait for the next one: handling them now would
  // loop for ever on a handler that replaces its own entry while its socket stays ready.
  _inPass = true;
  for (const XmlRpcPoller::Ready& ready : _ready->fds) {
    std::unordered_map<int, Entries>::iterator f = _byFd.find(ready.fd);
    if (f == _byFd.end()) continue;
    _visit = f->second;  // handlers change the index while we go
    for (SourceList::iterator it : _visit) {
      XmlRpcSource* src = it->_src;
      if (src == nullptr || it->_pass == _passCount || it->_fd != ready.fd) continue;
      if (src->getfd() != ready.fd) {
        attach(it);  // the source changed its descriptor behind our back: watch the new one
        continue;
      }

      // Each further event goes to the source only while its entry is still in the list: a
      // handler that removed it may have deleted the object.
      unsigned newMask = 0;
      if (ready.events & ReadableEvent) newMask |= src->handleEvent(ReadableEvent);
      if ((ready.events & WritableEvent) && it->_src == src)
        newMask |= src->handleEvent(WritableEvent);
      if ((ready.events & Exception) && it->_src == src) newMask |= src->handleEvent(Exception);

      if (it->_src != src) continue;  // the handler took its entry out: leave it alone
      if (newMask != 0) {
        it->_mask = newMask;
        attach(it);
      } else {
        dropEntry(it);
        if (!src->getKeepOpen()) src->close();
      }
    }
  }
  _visit.clear();
  _inPass = false;
  for (SourceList::iterator it : _removed) _sources.erase(it);
  _removed.clear();
  if (_passTask) _passTask();
  if (_doClear && !_inWork) {
    closeAll();
    _doClear = false;
  }
  return true;
}

double XmlRpcDispatch::getTime() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace XmlRpc
