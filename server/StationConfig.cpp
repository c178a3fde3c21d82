// vorlend.conf as the agent reads it.
#include "server/StationConfig.h"

namespace vorlend_server {

// Each value follows its key exactly as given, one line each, in the order server, ca, station,
// token.
std::string StationConfigText(const std::string& serverUrl, const std::string& caFile,
                              const std::string& station, const std::string& token) {
  return "server = " + serverUrl + "\nca = " + caFile + "\nstation = " + station +
         "\ntoken = " + token + "\n";
}

std::string ServerUrl(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "https://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/RPC2";
}

}  // namespace vorlend_server
