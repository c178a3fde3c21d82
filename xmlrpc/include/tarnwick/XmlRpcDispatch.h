// Single-threaded event loop of the XML-RPC library: waits on the sockets of a list of sources and
// calls each ready source's handleEvent, until no source is left, a deadline passes or exit().
#ifndef XMLRPC_XMLRPCDISPATCH_H
#define XMLRPC_XMLRPCDISPATCH_H

#include <list>
#include <vector>

#include "XmlRpcSocket.h"

namespace XmlRpc {

class XmlRpcSource;

class XmlRpcDispatch {
public:
  enum EventType {
    ReadableEvent = 1,  // data (or the end of the stream) can be read
    WritableEvent = 2,  // data can be written
    Exception = 4       // exceptional condition, such as a failed connect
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

  // One entry of the list: a source (not owned) and the events it wants.
  class MonitoredSource {
  public:
    MonitoredSource(XmlRpcSource* src, unsigned mask) : _src(src), _mask(mask) {}
    XmlRpcSource* getSource() const { return _src; }
    unsigned& getMask() { return _mask; }

  private:
    friend class XmlRpcDispatch;
    XmlRpcSource* _src;  // null once removed during a pass; dropped from the list after it
    unsigned _mask;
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
  void closeAll();
  SourceList::iterator findLive(XmlRpcSource* source);
  unsigned readyEvents(int fd) const;

  bool _inPass;  // entries are only marked as removed while the list is being walked
  std::vector<XmlRpcSocket::PollEntry> _pollSet;  // one per descriptor, sorted by descriptor
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCDISPATCH_H
