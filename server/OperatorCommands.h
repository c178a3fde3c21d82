// Commands an operator sends to a station (a message to show, a logoff), held in memory until
// that station's next booking carries them. A command handed out in a pass whose commit fails is
// given back, so it is never lost with the failed answer.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorlend_server {

struct OperatorCommand {
  std::string kind;  // "message" or "logoff"
  std::string text;  // the message's text; "" for a logoff
};

class OperatorCommands {
public:
  void queue(const std::string& station, const OperatorCommand& command);
  // The station's commands in the order queued; they count as delivered once the pass commits.
  std::vector<OperatorCommand> take(const std::string& station);
  // The pass committed: what was taken is gone for good.
  void committed();
  // The pass failed: what was taken goes back to the front of its queue.
  void failed();
  std::size_t waiting(const std::string& station) const;

private:
  std::map<std::string, std::deque<OperatorCommand>> queues_;
  std::vector<std::pair<std::string, std::vector<OperatorCommand>>> taken_;
};

}  // namespace vorlend_server
