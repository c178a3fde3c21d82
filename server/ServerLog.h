// The server's log: one line per event on standard error (the journal under systemd). Texts that
// come from peers are shown quoted, cut short and with every control or non-ASCII byte escaped,
// so a hostile name can neither forge a line nor flood the log.
#pragma once
#include <string>

namespace vorlend_server {

// A peer's text as it may appear in a log line: "..." with \xNN escapes, at most 64 bytes shown.
std::string LogText(const std::string& text);

// Writes "vorlend-server: " + line + "\n" in one write.
void LogLine(const std::string& line);

}  // namespace vorlend_server
