// The stations' queues of operator commands.
#include "server/OperatorCommands.h"

namespace vorlend_server {

void OperatorCommands::queue(const std::string& station, const OperatorCommand& command) {
  queues_[station].push_back(command);
}

std::vector<OperatorCommand> OperatorCommands::take(const std::string& station) {
  const auto it = queues_.find(station);
  if (it == queues_.end()) return {};
  std::vector<OperatorCommand> commands(it->second.begin(), it->second.end());
  queues_.erase(it);
  taken_.emplace_back(station, commands);
  return commands;
}

void OperatorCommands::committed() { taken_.clear(); }

void OperatorCommands::failed() {
  // Latest first, so that each batch ends up in front of those taken after it.
  for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) {
    std::deque<OperatorCommand>& q = queues_[it->first];
    q.insert(q.begin(), it->second.begin(), it->second.end());
  }
  taken_.clear();
}

std::size_t OperatorCommands::waiting(const std::string& station) const {
  const auto it = queues_.find(station);
  return it == queues_.end() ? 0 : it->second.size();
}

}  // namespace vorlend_server
