// The database a command works on (--db): the SQLite file in the server's folder unless a
// PostgreSQL URI names another, and that URI as people may see it, its password left out.
#pragma once
#include <string>

namespace vorlend_server {

// True for "postgresql://..." and "postgres://...".
bool IsPostgresLocation(const std::string& location);

// The location with any password in it (the user info's "user:password@", a "password=" parameter)
// replaced by "***": for log lines, messages and files others may read.
std::string LocationWithoutPassword(const std::string& location);

// True when the location carries a password of its own.
bool LocationHoldsPassword(const std::string& location);

}  // namespace vorlend_server
