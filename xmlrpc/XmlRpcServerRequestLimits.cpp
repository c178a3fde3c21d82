// The server's limits on requests on their way in: the memory their buffers take over all
// connections, the deadlines of their header and body, and which connection makes room for a
// newcomer while the connection limit is reached.
#include "XmlRpcServer.h"

#include "XmlRpcServerConnection.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"

#include <algorithm>

namespace XmlRpc {

namespace {
// No deadline foreseen.
const double kNever = 1e300;
}  // namespace

int XmlRpcServer::getMaxConnectionsPerPeer() const {
  if (_maxPerPeerSet) return _maxPerPeer;
  if (_maxConnections <= 0) return 0;
  // A browser alone opens six at once to one server.
  return _maxConnections / 4 > MinConnectionsPerPeer ? _maxConnections / 4 : MinConnectionsPerPeer;
}

void XmlRpcServer::buffersChanged(XmlRpcServerConnection* connection) {
  const std::size_t bytes = connection->bufferBytes();
  _requestMemory = _requestMemory - connection->_buffered + bytes;
  connection->_buffered = bytes;
}

bool XmlRpcServer::roomToRead(XmlRpcServerConnection* connection) {
  // A small request always gets in: a crowd of large ones then holds up nobody's calls.
  if (connection->_buffered < SmallBuffer ||
      _requestMemory + connection->_reader.readGrowth() <= _maxRequestMemory)
    return true;
  if (!connection->_starved) {
    XmlRpcUtil::log(2,
                    "XmlRpcServer: connection %d waits: request buffers hold %lu bytes of at most "
                    "%lu.",
                    connection->getfd(), static_cast<unsigned long>(_requestMemory),
                    static_cast<unsigned long>(_maxRequestMemory));
    connection->_starved = true;
    _starved.push_back(connection);
  }
  return false;
}

void XmlRpcServer::feedStarved() {
  // First come, first fed, for as long as there is room.
  std::size_t fed = 0;
  std::size_t room = _requestMemory;
  while (fed < _starved.size()) {
    room += _starved[fed]->_reader.readGrowth();
    if (room > _maxRequestMemory) break;
    ++fed;
  }
  std::vector<XmlRpcServerConnection*> feeding(_starved.begin(),
                                               _starved.begin() + std::ptrdiff_t(fed));
  _starved.erase(_starved.begin(), _starved.begin() + std::ptrdiff_t(fed));
  for (XmlRpcServerConnection* c : feeding) {
    c->_starved = false;
    if (c->_tls == nullptr || !c->_tls->hasPending()) {
      _disp.setSourceEvents(c, c->waitFor(XmlRpcDispatch::ReadableEvent));
      continue;
    }
    // What TLS took off the socket already is announced by no event.
    unsigned mask = c->serve(false);
    if (mask == 0)
      dropConnection(c);
    else
      _disp.setSourceEvents(c, mask);
  }
}

void XmlRpcServer::dropConnection(XmlRpcServerConnection* connection) {
  untrack(connection);
  _disp.removeSource(connection);
  connection->close();  // may delete it
}

double XmlRpcServer::checkDeadlines(double t) {
  double next = kNever;
  for (auto it = _activity.begin(); it != _activity.end();) {
    XmlRpcServerConnection* c = it->connection;
    ++it;  // c may go
    // Waiting on the server (for room, for a commit, for its answer to be read) is no fault of
    // the peer's.
    if (c->_starved || c->held() || c->_connectionState == XmlRpcServerConnection::WRITE_RESPONSE)
      continue;
    if (c->_bodySince > 0.0) {
      if (_bodyMinRate <= 0.0) continue;
      const double due = c->_bodySince + _bodyGrace + double(c->_bodyRead) / _bodyMinRate;
      if (t < due) {
        next = std::min(next, due);
        continue;
      }
      XmlRpcUtil::error(
          "XmlRpcServer: closing the connection from %s: its request body came slower than %g "
          "bytes a second (%lu bytes in %g seconds).",
          c->_peer.peerAddress.c_str(), _bodyMinRate, static_cast<unsigned long>(c->_bodyRead),
          t - c->_bodySince);
      dropConnection(c);
    } else if (c->_headerSince > 0.0 && c->_reader.inHeader()) {
      if (_headerTimeout <= 0.0) continue;
      const double due = c->_headerSince + _headerTimeout;
      if (t < due) {
        next = std::min(next, due);
        continue;
      }
      XmlRpcUtil::error(
          "XmlRpcServer: closing the connection from %s: its request header did not arrive "
          "within %g seconds.",
          c->_peer.peerAddress.c_str(), _headerTimeout);
      dropConnection(c);
    }
  }
  return next;
}

bool XmlRpcServer::evictOne(double t, bool close) {
  XmlRpcServerConnection* oldest = nullptr;
  double oldestSince = t - EvictableAfter;
  for (const Activity& a : _activity) {
    XmlRpcServerConnection* c = a.connection;
    if (c->_starved || c->held() || c->_connectionState != XmlRpcServerConnection::READ_HEADER ||
        !c->_response.empty())
      continue;
    const double since = c->_headerSince > 0.0 ? c->_headerSince : c->_idleSince;
    if (since <= oldestSince) {
      oldest = c;
      oldestSince = since;
    }
  }
  if (oldest == nullptr || !close) return oldest != nullptr;
  XmlRpcUtil::log(1,
                  "XmlRpcServer: at the connection limit, closing the connection from %s (waiting "
                  "for %g seconds) to let a newcomer in.",
                  oldest->_peer.peerAddress.c_str(), t - oldestSince);
  dropConnection(oldest);
  return true;
}

}  // namespace XmlRpc
