// How the server answers a request a connection has read: the login first, then a page or the
// XML-RPC call in its caller's context; and the answers it holds back, until a group commit
// has run or until a refused login's delay has passed.
#include "XmlRpcServer.h"

#include "XmlRpcHttpRequest.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcUtil.h"

#include <exception>

namespace XmlRpc {

void XmlRpcServer::answerRequest(XmlRpcServerConnection* connection) {
  XmlRpcCallContext call = connection->peer();
  if (readsHeaders()) {
    const std::string& header = connection->_reader.header();
    std::string method, target;
    if (!http_request::requestLine(header, method, target)) method.clear();
    const bool openPage =
        !_pagesNeedLogin && servesPages() && (method == "GET" || method == "HEAD");
    if (_authenticator && !openPage && !checkLogin(header, call)) {
      double holdUntil = 0.0;
      connection->_response = loginRefused(header, method, call.peerAddress, &holdUntil);
      if (holdUntil > 0.0) {
        connection->_holdUntil = holdUntil;
        connection->_delayedAt = _delayed.emplace(holdUntil, connection);
      }
      return;
    }
    if (servesPages() && method != "POST") {
      connection->_response = pageAnswer(method, target, header);
      return;
    }
  }
  _call = std::move(call);
  connection->_response = executeRequest(connection->_request);
  _call = XmlRpcCallContext();
  if (_commitHook) {
    connection->_heldForCommit = true;
    _commitWaiting.push_back(connection);
  }
}

void XmlRpcServer::setCommitHook(std::function<bool()> hook) {
  _commitHook = std::move(hook);
  // Kept once set: answers held under a hook since taken away still go out after the pass.
  _disp.setPassTask([this] { commitPass(); });
}

void XmlRpcServer::commitPass() {
  if (_commitWaiting.empty()) return;
  // Answers held while these are released (pipelined requests) wait for the next pass's commit.
  std::vector<XmlRpcServerConnection*> batch;
  batch.swap(_commitWaiting);
  bool stored = true;
  if (_commitHook) {
    try {
      stored = _commitHook();
    } catch (const std::exception& e) {
      XmlRpcUtil::error("XmlRpcServer: the commit hook failed (%s).", e.what());
      stored = false;
    } catch (...) {
      XmlRpcUtil::error("XmlRpcServer: the commit hook failed (unexpected exception).");
      stored = false;
    }
  }
  for (XmlRpcServerConnection* c : batch) {
    if (c == nullptr) continue;  // closed while it waited
    if (!stored) {
      responseDone(c->_response.size());
      c->_response = generateFaultResponse(
          "the server could not store the result; nothing was done", CommitFailedCode);
      admitResponse(c->_response);
    }
    release(c);
  }
}

void XmlRpcServer::release(XmlRpcServerConnection* connection) {
  if (connection->_holdUntil > 0.0) _delayed.erase(connection->_delayedAt);
  connectionActive(connection);
  unsigned mask = connection->resume();
  if (mask == 0) {
    untrack(connection);
    _disp.removeSource(connection);
    connection->close();  // may delete it
  } else {
    _disp.setSourceEvents(connection, mask);
  }
}

}  // namespace XmlRpc
