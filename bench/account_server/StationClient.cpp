// The client's own exchange (connection, TLS, request, reply) runs unchanged; only who waits for
// its socket differs: the shared dispatcher instead of the client's private one.
#include "StationClient.h"

using namespace XmlRpc;

StationClient::StationClient(const std::string& host, int port, const std::string& login,
                             const std::string& password, const std::string& caFile)
    : XmlRpcClient(host.c_str(), port, login.c_str(), password.c_str(), "/RPC2", true) {
  setTlsCaFile(caFile);
}

bool StationClient::start(XmlRpcDispatch& dispatch, const char* method, const XmlRpcValue& params,
                          std::function<void()> onDone) {
  _isFault = false;
  _sendAttempts = 0;
  if (!setupConnection() || !generateRequest(method, params)) return false;
  // The private dispatcher is never run; the connection is watched by the shared one only.
  _disp.removeSource(this);
  dispatch_ = &dispatch;
  onDone_ = std::move(onDone);
  dispatch.addSource(this, XmlRpcDispatch::WritableEvent | XmlRpcDispatch::Exception);
  return true;
}

unsigned StationClient::handleEvent(unsigned eventType) {
  const unsigned wanted = XmlRpcClient::handleEvent(eventType);
  if (wanted == 0 && dispatch_ != nullptr) {
    dispatch_ = nullptr;
    // The private dispatcher may have been handed the connection again by a retry: not ours.
    _disp.removeSource(this);
    std::function<void()> done = std::move(onDone_);
    onDone_ = nullptr;
    done();
  }
  return wanted;
}

bool StationClient::finish(XmlRpcValue& result) {
  result.clear();
  if (_connectionState != IDLE) return false;
  const bool ok = parseResponse(result);
  _response.clear();
  return ok;
}

void StationClient::abandon() {
  if (dispatch_ == nullptr) return;
  dispatch_->removeSource(this);
  dispatch_ = nullptr;
  onDone_ = nullptr;
  close();
}
