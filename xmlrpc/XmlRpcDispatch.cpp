// The dispatcher's loop. Handlers may add, remove and close sources (their own included) while the
// list is walked, so removals during a walk only mark the entry and the list is tidied afterwards.
#include "XmlRpcDispatch.h"

#include "XmlRpcSource.h"
#include "XmlRpcUtil.h"

#include <algorithm>
#include <chrono>

namespace XmlRpc {

namespace {
bool byFd(const XmlRpcSocket::PollEntry& a, const XmlRpcSocket::PollEntry& b) { return a.fd < b.fd; }
}  // namespace

XmlRpcDispatch::XmlRpcDispatch() : _endTime(-1.0), _doClear(false), _inWork(false), _inPass(false) {}

XmlRpcDispatch::~XmlRpcDispatch() {}

void XmlRpcDispatch::addSource(XmlRpcSource* source, unsigned eventMask) {
  _sources.push_back(MonitoredSource(source, eventMask));
}

XmlRpcDispatch::SourceList::iterator XmlRpcDispatch::findLive(XmlRpcSource* source) {
  for (SourceList::iterator it = _sources.begin(); it != _sources.end(); ++it)
    if (it->_src == source && source != nullptr) return it;
  return _sources.end();
}

void XmlRpcDispatch::removeSource(XmlRpcSource* source) {
  SourceList::iterator it = findLive(source);
  if (it == _sources.end()) return;
  if (_inPass)
    it->_src = nullptr;
  else
    _sources.erase(it);
}

void XmlRpcDispatch::setSourceEvents(XmlRpcSource* source, unsigned eventMask) {
  SourceList::iterator it = findLive(source);
  if (it != _sources.end()) it->_mask = eventMask;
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
  if (_inWork)
    _doClear = true;
  else
    closeAll();
}

void XmlRpcDispatch::closeAll() {
  SourceList closeList;
  closeList.swap(_sources);
  // A source entered twice is closed once: a second close() could reach a deleted object.
  std::vector<XmlRpcSource*> closed;
  for (MonitoredSource& entry : closeList) {
    XmlRpcSource* src = entry._src;
    if (src == nullptr || std::find(closed.begin(), closed.end(), src) != closed.end()) continue;
    closed.push_back(src);
    src->close();
  }
}

unsigned XmlRpcDispatch::readyEvents(int fd) const {
  if (fd < 0) return 0;
  XmlRpcSocket::PollEntry key = {fd, 0, 0};
  std::vector<XmlRpcSocket::PollEntry>::const_iterator it =
      std::lower_bound(_pollSet.begin(), _pollSet.end(), key, byFd);
  return (it != _pollSet.end() && it->fd == fd) ? it->revents : 0;
}

bool XmlRpcDispatch::waitForAndProcessEvents(double timeout) {
  // One poll entry per descriptor, wanting what all of its sources' entries want together.
  _pollSet.clear();
  for (const MonitoredSource& entry : _sources) {
    if (entry._src == nullptr || entry._mask == 0) continue;
    int fd = entry._src->getfd();
    if (fd < 0) continue;
    _pollSet.push_back({fd, entry._mask & (ReadableEvent | WritableEvent | Exception), 0});
  }
  std::sort(_pollSet.begin(), _pollSet.end(), byFd);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _pollSet.size(); ++i) {
    if (kept > 0 && _pollSet[kept - 1].fd == _pollSet[i].fd)
      _pollSet[kept - 1].events |= _pollSet[i].events;
    else
      _pollSet[kept++] = _pollSet[i];
  }
  _pollSet.resize(kept);

  int nEvents = XmlRpcSocket::poll(_pollSet, _endTime < 0.0 ? -1.0 : timeout);
  if (nEvents < 0) {
    XmlRpcUtil::error("Error in XmlRpcDispatch::work: error in select (%d).", nEvents);
    return false;
  }

  // Entries that handlers append during the walk wait for the next pass: handling them now
  // would loop for ever on a handler that replaces its own entry while its socket stays ready.
  _inPass = true;
  std::size_t toVisit = _sources.size();
  for (SourceList::iterator it = _sources.begin(); toVisit > 0; ++it, --toVisit) {
    XmlRpcSource* src = it->_src;
    if (src == nullptr) continue;
    unsigned ready = readyEvents(src->getfd());
    if (ready == 0) continue;

    // Each further event goes to the source only while its entry is still in the list: a
    // handler that removed it may have deleted the object.
    unsigned newMask = 0;
    if (ready & ReadableEvent) newMask |= src->handleEvent(ReadableEvent);
    if ((ready & WritableEvent) && it->_src == src) newMask |= src->handleEvent(WritableEvent);
    if ((ready & Exception) && it->_src == src) newMask |= src->handleEvent(Exception);

    if (it->_src != src) continue;  // the handler took its entry out: leave it alone
    if (newMask != 0) {
      it->_mask = newMask;
    } else {
      it->_src = nullptr;
      if (!src->getKeepOpen()) src->close();
    }
  }
  _inPass = false;
  _sources.remove_if([](const MonitoredSource& e) { return e._src == nullptr; });
  return true;
}

double XmlRpcDispatch::getTime() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace XmlRpc
