// The service manager's notify protocol (READY=1, WATCHDOG=1, STOPPING=1): one datagram to the
// socket named by NOTIFY_SOCKET, written here so that the server needs no libsystemd.
#pragma once
#include <string>

namespace vorlend_server {

class SystemdNotify {
public:
  // Reads NOTIFY_SOCKET and WATCHDOG_USEC once; without them every call does nothing.
  SystemdNotify();
  ~SystemdNotify();
  SystemdNotify(const SystemdNotify&) = delete;
  SystemdNotify& operator=(const SystemdNotify&) = delete;

  bool active() const { return fd_ >= 0; }
  // Seconds between two WATCHDOG=1 (half the manager's limit); 0 without a watchdog.
  double watchdogInterval() const { return watchdogSeconds_ / 2; }
  void send(const std::string& state);

private:
  int fd_ = -1;
  std::string path_;
  double watchdogSeconds_ = 0;
};

}  // namespace vorlend_server
