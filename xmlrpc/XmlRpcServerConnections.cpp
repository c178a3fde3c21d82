// The server's connections: accepting them (each with its TLS session when the server serves
// TLS), releasing answers held until a time, and the limits that keep one peer (or many) from
// taking the server's descriptors, memory or time: how many are open, how long one may stay
// idle, and how many bytes of answers may wait for slow readers.
#include "XmlRpcServer.h"

#include "XmlRpcServerConnection.h"
#include "XmlRpcSocket.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"

#include <algorithm>
#include <chrono>

namespace XmlRpc {

namespace {
// How long accepting pauses after running out of descriptors: long enough not to spin on a
// listening socket that stays readable, short enough that newcomers hardly notice.
const double kAcceptPause = 0.1;
}  // namespace

double XmlRpcServer::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

unsigned XmlRpcServer::handleEvent(unsigned /*mask*/) {
  acceptConnection();
  return XmlRpcDispatch::ReadableEvent;
}

void XmlRpcServer::acceptConnection() {
  // Everyone waiting is taken now: one connection per pass would leave a burst of newcomers
  // waiting for a pass each.
  while (_acceptResumeAt == 0.0 && (_maxConnections <= 0 || _connectionCount < _maxConnections)) {
    std::string peer;
    int s = XmlRpcSocket::accept(getfd(), &peer);
    XmlRpcUtil::log(2, "XmlRpcServer::acceptConnection: socket %d", s);
    if (s < 0) {
      if (XmlRpcSocket::nonFatalError()) return;  // nobody else is waiting
      // Out of descriptors the listening socket stays readable: pause instead of spinning, and
      // keep serving the open connections meanwhile. Other failures get the same pause.
      int err = XmlRpcSocket::getError();
      double t = now();
      _acceptResumeAt = t + kAcceptPause;
      ++_acceptFailures;
      if (t - _acceptLoggedAt >= 1.0) {
        XmlRpcUtil::error(
            "XmlRpcServer::acceptConnection: Could not accept connection (%s%s); %d failure(s) "
            "since the last report, accepting again shortly.",
            XmlRpcSocket::getErrorMsg(err).c_str(),
            XmlRpcSocket::outOfDescriptors() ? ", out of descriptors" : "", _acceptFailures);
        _acceptLoggedAt = t;
        _acceptFailures = 0;
      }
      return;
    }
    if (!XmlRpcSocket::setNonBlocking(s)) {
      int err = XmlRpcSocket::getError();
      XmlRpcSocket::close(s);
      XmlRpcUtil::error(
          "XmlRpcServer::acceptConnection: Could not set socket to non-blocking input mode (%s).",
          XmlRpcSocket::getErrorMsg(err).c_str());
      continue;
    }
    XmlRpcUtil::log(2, "XmlRpcServer::acceptConnection: creating a connection");
    XmlRpcServerConnection* c = createConnection(s);
    if (c == nullptr) continue;
    c->_peer.peerAddress = peer;
    if (_tlsContext != nullptr) {
      // The handshake goes on in the connection's events, under the idle limit like any read.
      std::string why;
      c->_tls = XmlRpcTls::startServer(s, *_tlsContext, &why);
      if (c->_tls == nullptr) {
        XmlRpcUtil::error("XmlRpcServer::acceptConnection: Could not start TLS (%s).", why.c_str());
        c->close();  // deletes it
        continue;
      }
      c->_peer.tls = true;
    }
    ++_connectionCount;
    _activityOf[c] = _activity.insert(_activity.end(), Activity{c, now()});
    dispatchConnection(c);
  }
}

XmlRpcServerConnection* XmlRpcServer::createConnection(int s) {
  // The connection deletes itself when the dispatcher closes it.
  return new XmlRpcServerConnection(s, this, true);
}

void XmlRpcServer::dispatchConnection(XmlRpcServerConnection* connection) {
  _disp.addSource(connection, XmlRpcDispatch::ReadableEvent);
}

void XmlRpcServer::removeConnection(XmlRpcServerConnection* connection) {
  _disp.removeSource(connection);
  untrack(connection);
}

void XmlRpcServer::untrack(XmlRpcServerConnection* connection) {
  // An answer held for it no longer waits: the connection is going.
  if (connection->_heldForCommit) {
    std::replace(_commitWaiting.begin(), _commitWaiting.end(), connection,
                 static_cast<XmlRpcServerConnection*>(nullptr));
    connection->_heldForCommit = false;
  }
  if (connection->_holdUntil > 0.0) {
    _delayed.erase(connection->_delayedAt);
    connection->_holdUntil = 0.0;
  }
  auto it = _activityOf.find(connection);
  if (it == _activityOf.end()) return;
  _activity.erase(it->second);
  _activityOf.erase(it);
  --_connectionCount;
}

void XmlRpcServer::connectionActive(XmlRpcServerConnection* connection) {
  auto it = _activityOf.find(connection);
  if (it == _activityOf.end()) return;
  it->second->last = now();
  _activity.splice(_activity.end(), _activity, it->second);
}

void XmlRpcServer::admitResponse(std::string& response) {
  if (_pendingOutput + response.size() > _maxPendingOutput) {
    XmlRpcUtil::error(
        "XmlRpcServer: an answer of %lu bytes would take the answers waiting to be sent beyond "
        "%lu bytes: a fault goes out instead.",
        static_cast<unsigned long>(response.size()), static_cast<unsigned long>(_maxPendingOutput));
    response = generateFaultResponse(
        "server busy: too many answers are waiting to be read; try again later", -1);
  }
  _pendingOutput += response.size();
}

void XmlRpcServer::responseDone(std::size_t bytes) {
  _pendingOutput = bytes > _pendingOutput ? 0 : _pendingOutput - bytes;
}

double XmlRpcServer::keepLimits() {
  double t = now();
  double next = -1.0;

  if (_idleTimeout > 0.0) {
    while (!_activity.empty() && t - _activity.front().last >= _idleTimeout) {
      XmlRpcServerConnection* c = _activity.front().connection;
      XmlRpcUtil::log(2, "XmlRpcServer: closing connection %d, idle for %g seconds.", c->getfd(),
                      t - _activity.front().last);
      untrack(c);
      _disp.removeSource(c);
      c->close();  // may delete it
    }
    if (!_activity.empty()) next = _activity.front().last + _idleTimeout - t;
  }

  // Answers held for a refused login go out when their time comes.
  while (!_delayed.empty() && _delayed.begin()->first <= t) release(_delayed.begin()->second);
  if (!_delayed.empty() && (next < 0.0 || _delayed.begin()->first - t < next))
    next = _delayed.begin()->first - t;
  // Answers held for a commit: the next pass comes at once, whether or not a socket is ready.
  if (!_commitWaiting.empty()) next = 0.0;

  if (_acceptResumeAt != 0.0) {
    if (t >= _acceptResumeAt)
      _acceptResumeAt = 0.0;
    else if (next < 0.0 || _acceptResumeAt - t < next)
      next = _acceptResumeAt - t;
  }
  bool full = _maxConnections > 0 && _connectionCount >= _maxConnections;
  bool want = getfd() >= 0 && _acceptResumeAt == 0.0 && !full;
  if (want != _accepting) {
    _disp.setSourceEvents(this, want ? XmlRpcDispatch::ReadableEvent : 0);
    _accepting = want;
  }
  return next;
}

}  // namespace XmlRpc
