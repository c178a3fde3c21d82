// The files of the server's own folder (--dir): the database, the café CA and the server's
// certificate with their keys.
#pragma once
#include <string>

namespace vorlend_server {

struct ServerFolder {
  explicit ServerFolder(const std::string& folder) : dir(folder) {}
  std::string dir;
  std::string database() const { return dir + "/vorlend.db"; }
  std::string caCertificate() const { return dir + "/ca.pem"; }
  std::string caKey() const { return dir + "/ca.key"; }
  std::string serverCertificate() const { return dir + "/server.pem"; }
  std::string serverKey() const { return dir + "/server.key"; }
};

const char kDefaultDir[] = "/var/lib/vorlend";
const char kDefaultListen[] = "0.0.0.0:8443";
const int kDefaultPort = 8443;

}  // namespace vorlend_server
