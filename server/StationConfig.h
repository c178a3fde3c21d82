// The agent's configuration file for one station (vorlend.conf): the server's URL, the café CA,
// the station's name and its token, one `key = value` per line.
#pragma once
#include <string>

namespace vorlend_server {

std::string StationConfigText(const std::string& serverUrl, const std::string& caFile,
                              const std::string& station, const std::string& token);

// "https://HOST:PORT/RPC2" for a host name or address (an IPv6 address gets its brackets).
std::string ServerUrl(const std::string& host, int port);

}  // namespace vorlend_server
