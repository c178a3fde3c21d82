// Single-threaded event loop of the XML-RPC library: waits on the sockets of a list of sources and
// calls each ready source's handleEvent, until no source is left, a deadline passes or exit().
// The platform's poller (epoll, WSAPoll or poll) is told only of changes, and a pass visits only
// the ready sockets, so idle sources cost nothing per pass.
#ifndef XMLRPC_XMLRPCDISPATCH_H
#define XMLRPC_XMLRPCDISPATCH_H

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace XmlRpc {

class XmlRpcPoller;
class XmlRpcSource;

class XmlRpcDispatch {
public:
  enum EventType {
    ReadableEvent = 1,  // data (or the end of the stream) can be read
    WritableEvent = 2,  // data can be written
    Exception = 4,      // exceptional condition, such as a failed connect
    // No event: the entry stays in the list while its socket is not watched (a server
    // connection whose answer is held until the program lets it go).
    Paused = 8
  };

  XmlRpcDispatch();
  // Forgets the sources; neither closes nor deletes them.
  ~XmlRpcDispatch();

  XmlRpcDispatch(const XmlRpcDispatch&) = delete;
  XmlRpcDispatch& operator=(const XmlRpcDispatch&) = delete;

  // Appends an entry; the same source may be entered more than once.
  void addSource(XmlRpcSource* source, unsigned eventMask);
  // Removes the first entry of source, without closing it.
  void removeSource(XmlRpcSource* source);
  // Sets the mask of the first entry of source.
  void setSourceEvents(XmlRpcSource* source, unsigned eventMask);

  // Runs the loop for at most timeout seconds (negative: no limit).
  void work(double timeout);
  // Ends work() after the pass in progress.
  void exit();
  // Closes every source and empties the list; from a handler, after the pass in progress.
  void clear();

  // A task run before every wait, outside any handler (it may remove and close sources). It
  // returns the seconds after which it wants to run again, or a negative value when only events
  // matter; the wait is shortened to that. The server ages out idle connections with it.
  void setTimerTask(std::function<double()> task) { _timerTask = std::move(task); }

  // A task run after every pass, once the ready sources were handled, outside any handler (it
  // may remove and close sources). The server commits the answers of a pass with it.
  void setPassTask(std::function<void()> task) { _passTask = std::move(task); }

  // One entry of the list: a source (not owned) and the events it wants.
  class MonitoredSource {
  public:
    MonitoredSource(XmlRpcSource* src, unsigned mask) : _src(src), _mask(mask), _fd(-1), _pass(0) {}
    XmlRpcSource* getSource() const { return _src; }
    unsigned& getMask() { return _mask; }

  private:
    friend class XmlRpcDispatch;
    XmlRpcSource* _src;  // null once removed during a pass; dropped from the list after it
    unsigned _mask;
    int _fd;              // the descriptor it is registered under, -1 when none
    unsigned long _pass;  // the pass during which it was added: not handled before the next
  };
  typedef std::list<MonitoredSource> SourceList;

protected:
  // One wait and one walk over the list; false when waiting failed.
  bool waitForAndProcessEvents(double timeout);
  // Seconds on a monotonic clock; only differences are used.
  double getTime();

  SourceList _sources;
  double _endTime;  // -1.0 no deadline, 0.0 exit() requested
  bool _doClear;
  bool _inWork;

private:
  typedef std::vector<SourceList::iterator> Entries;

  void closeAll();
  SourceList::iterator findLive(XmlRpcSource* source);
  void dropEntry(SourceList::iterator it);
  // Registers the entry under its source's current descriptor, or moves it there.
  void attach(SourceList::iterator it);
  void detach(SourceList::iterator it);
  // Tells the poller what all entries of fd want together.
  void rewatch(int fd);
  static void erase(Entries& entries, SourceList::iterator it);

  bool _inPass;  // entries are only marked as removed while ready sources are handled
  unsigned long _passCount;
  std::unique_ptr<XmlRpcPoller> _poller;
  std::unordered_map<XmlRpcSource*, Entries> _bySource;  // live entries, in list order
  std::unordered_map<int, Entries> _byFd;                // live entries with a descriptor
  Entries _removed;                                      // marked during the pass, erased after it
  Entries _visit;                                        // entries of the descriptor being handled
  std::function<double()> _timerTask;
  std::function<void()> _passTask;
  struct ReadyList;
  std::unique_ptr<ReadyList> _ready;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCDISPATCH_H
