// The systemd unit that runs `vorlend-server serve` (Type=notify, a watchdog, restarted always).
#pragma once
#include <string>

namespace vorlend_server {

// The unit's text for the program at binaryPath serving the folder dir on listen, with the
// database db ("" for the folder's own SQLite file).
std::string SystemdUnitText(const std::string& binaryPath, const std::string& dir,
                            const std::string& listen, const std::string& db = "");

// Where units go: VORLEND_SYSTEMD_UNIT_DIR when set (the tests), /etc/systemd/system otherwise.
std::string SystemdUnitDir();

}  // namespace vorlend_server
