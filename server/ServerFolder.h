// The files of the server's own folder (--dir): the database, the café CA and the server's
// certificate with their keys; and the database elsewhere when --db names one.
#pragma once
#include <string>

#include "server/store/AccountStore.h"

namespace vorlend_server {

struct ServerFolder {
  explicit ServerFolder(const std::string& folder, const std::string& databaseLocation = "")
      : dir(folder), db(databaseLocation) {}
  std::string dir;
  std::string db;  // --db: the store's location, "" for the SQLite file in dir
  std::string storeLocation() const { return db.empty() ? store::storeLocationInFolder(dir) : db; }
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
