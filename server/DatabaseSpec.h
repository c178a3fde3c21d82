// The database a command works on (--db): the SQLite file in the server's folder unless a
// PostgreSQL URI names another, and that URI as people may see it, its password left out.
#pragma once
#include <string>

namespace vorlend_server {

// True for "postgresql://..." and "postgres://...".
bool IsPostgresSpec(const std::string& spec);

// The spec with any password in it (the user info's "user:password@", a "password=" parameter)
// replaced by "***": for log lines, messages and files others may read.
std::string SpecWithoutPassword(const std::string& spec);

// True when the spec carries a password of its own.
bool SpecHoldsPassword(const std::string& spec);

}  // namespace vorlend_server
