// Tarnwick's client driven from a dispatcher shared by many of them: start() sends a call and
// returns at once, and the owner hears of its end through a callback, so a few threads carry
// thousands of stations, each on its own HTTPS connection.
#pragma once

#include <tarnwick/XmlRpc.h>

#include <functional>
#include <string>

class StationClient : public XmlRpc::XmlRpcClient {
public:
  StationClient(const std::string& host, int port, const std::string& login,
                const std::string& password, const std::string& caFile);

  // Sends method(params) through dispatch. False when it could not even be sent (no connection):
  // nothing is in flight then. Otherwise onDone runs, inside the dispatcher's pass, once the
  // exchange has ended either way; finish() then reads its outcome.
  bool start(XmlRpc::XmlRpcDispatch& dispatch, const char* method,
             const XmlRpc::XmlRpcValue& params, std::function<void()> onDone);
  // The outcome of the ended exchange: true with the answer in result (which may be a fault:
  // isFault()), false when no whole answer came.
  bool finish(XmlRpc::XmlRpcValue& result);
  // Gives up the call in flight (out of time): the connection is closed, onDone does not run.
  void abandon();
  bool inFlight() const { return dispatch_ != nullptr; }

  unsigned handleEvent(unsigned eventType) override;

private:
  XmlRpc::XmlRpcDispatch* dispatch_ = nullptr;
  std::function<void()> onDone_;
};
