// The server's systemd unit. Paths are quoted for systemd's command line, which splits on blanks.
#include "server/SystemdUnit.h"

#include <cstdlib>

namespace vorlend_server {

namespace {

std::string Quoted(const std::string& word) {
  std::string q = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') q += '\\';
    // systemd expands % and $ in ExecStart; doubled they stand for themselves.
    if (c == '%') q += '%';
    if (c == '$') q += '$';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string SystemdUnitText(const std::string& binaryPath, const std::string& dir,
                            const std::string& listen, const std::string& db) {
  return "[Unit]\n"
         "Description=Vorlend account server\n"
         "After=network-online.target\n"
         "Wants=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" +
         Quoted(binaryPath) + " serve --dir " + Quoted(dir) + " --listen " + Quoted(listen) +
         (db.empty() ? "" : " --db " + Quoted(db)) +
         "\n"
         "ExecReload=/bin/kill -HUP $MAINPID\n"
         "Restart=always\n"
         "RestartSec=2\n"
         "WatchdogSec=30\n"
         "UMask=0077\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string SystemdUnitDir() {
  const char* dir = std::getenv("VORLEND_SYSTEMD_UNIT_DIR");
  return dir && *dir ? dir : "/etc/systemd/system";
}

}  // namespace vorlend_server
