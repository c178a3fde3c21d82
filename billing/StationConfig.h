// The station's configuration, vorlend.conf beside the program: which account server this
// workstation books with, the CA that vouches for it, and the station's login. Without the file
// the agent keeps its compiled-in demo accounts.
#pragma once
#include <string>

struct StationConfig {
  std::string server;  // the URL as written: https://HOST:PORT/PATH
  std::string host;    // HOST (an IPv6 address without its brackets)
  int port = 0;
  std::string uri;  // /PATH
  std::string ca;   // the CA file, as a full path
  std::string station;
  std::string token;
  bool tls = true;  // always, from a file; plain HTTP serves tests on loopback only
};

// Reads "key = value" lines (server, ca, station, token; each exactly once; blank lines and lines
// starting with '#' allowed). A relative ca is taken from `folder`. False with one line of
// explanation in why when the text is not a valid configuration.
bool ParseStationConfig(const std::string& text, const std::string& folder, StationConfig& config,
                        std::string& why);

enum class StationMode { Demo, Server, Refused };

// The file's name beside the program, and the journal's.
extern const char kStationConfigName[];
extern const char kJournalName[];

// Finds and checks the configuration beside the program: none there is Demo; a valid one that
// nobody else may read or change is Server (config filled); anything else is Refused, with the
// one line to show in why.
StationMode LoadStationConfig(StationConfig& config, std::string& why);
